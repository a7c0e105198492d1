#include "SecurityTestUtil.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"
#include "nfe/model/FiscalException.h"

namespace sectest {

const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca;
  return ca;
}

const nfetest::TestCertificate &Empresa() {
  static const nfetest::TestCertificate cert = [] {
    nfetest::CertSpec spec = nfetest::CompanySpec("EMPRESA X:12345678000195");
    spec.SerialHex = "8A1B2C3D4E5F";
    return CA().Issue(spec);
  }();
  return cert;
}

std::unique_ptr<TDFeSSL> ComponenteComEmpresa() {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLLib(libOpenSSL);
  ssl->SetDadosPFX(Empresa().Pfx(nfetest::TestPassword()));
  ssl->SetSenha(nfetest::TestPassword());
  return ssl;
}

std::string MensagemDe(const std::function<void()> &f) {
  try {
    f();
  } catch (const EFiscalDFeException &e) {
    return e.what();
  }
  return "(nenhuma exceção)";
}

std::string Aspas(const std::string &texto) {
  std::string r = "'";
  for (char c : texto) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

Resultado Executar(const std::string &comando) {
  testsupport::TempDir tmp;
  const std::string saida = (tmp / "saida").string(), erro = (tmp / "erro").string();
  Resultado r;
  const int status = std::system((comando + " >" + Aspas(saida) + " 2>" + Aspas(erro)).c_str());
  r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Saida = testsupport::ReadFile(saida);
  r.Erro = testsupport::ReadFile(erro);
  return r;
}

}  // namespace sectest
