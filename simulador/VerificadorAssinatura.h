// Judges the XML signature of a signed element (infNFe, infEvento, infInut)
// as the authority does, with libxmlsec1: an implementation independent of
// the project's own signer, so that the simulator catches its faults.
//
// Checked, in order: the signature's form (one reference to the element's
// own Id, Canonical XML 1.0, enveloped signature, RSA-SHA1 and SHA-1) (298);
// the certificate in KeyInfo, issued by a trusted CA (290) and valid at the
// moment of reception (291); digest and signature value (297).  What the
// signature covers is then read from the same parsed tree.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "nfe/security/OpenSSLUtil.h"
#include "simulador/Codigos.h"

struct _xmlDoc;
struct _xmlNode;

namespace sefazsim {

struct TAssinaturaJulgada {
  TStatus Status;           // CStat 0 when the signature holds
  std::string Documento;    // CNPJ (or CPF) of the certificate
  std::string DigestValue;  // as written in the signature
  ssl::X509Ptr Certificado;
};

class TVerificadorAssinatura {
public:
  // `casPem`: the certification authorities whose certificates sign (PEM,
  // one or more).
  explicit TVerificadorAssinatura(const std::string &casPem);
  ~TVerificadorAssinatura();
  TVerificadorAssinatura(const TVerificadorAssinatura &) = delete;
  TVerificadorAssinatura &operator=(const TVerificadorAssinatura &) = delete;

  // `assinado` is the signed element; its Signature is the first Signature
  // among the elements that follow it.  Registers the element's Id as an XML ID in `doc`.
  TAssinaturaJulgada Julgar(_xmlDoc *doc, _xmlNode *assinado,
                            std::chrono::system_clock::time_point agora) const;

private:
  struct TLoja;
  std::unique_ptr<TLoja> FLoja;
};

// Starts libxmlsec1 once per process (its messages silenced).
void IniciarXmlSec();

}  // namespace sefazsim
