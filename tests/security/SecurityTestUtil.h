// Shared pieces of the security tests: one test CA per process and a
// component loaded with a company certificate.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "TestCerts.h"
#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"

namespace sectest {

// The process's test CA (creating keys costs time; one CA serves all).
const nfetest::TestCA &CA();
// "EMPRESA X:12345678000195", issued by CA(), serial 008A1B2C3D4E5F.
const nfetest::TestCertificate &Empresa();

// A component on the OpenSSL classes holding Empresa() as DadosPFX.
std::unique_ptr<TDFeSSL> ComponenteComEmpresa();

// The message of the EFiscalDFeException that `f` raises, or
// "(nenhuma exceção)" when it raises none.
template <typename F>
std::string MensagemDe(F &&f) {
  return testsupport::MensagemDe<EFiscalDFeException>(std::forward<F>(f));
}

}  // namespace sectest
