// Writes the XML-DSig group of a note that has already been signed, from the
// values kept in the model (TSignature of NFe.h): the note can be generated
// again after signing without signing it again.
//
//   TSignatureW assinatura;
//   assinatura.Gerador.Opcoes.IdentarXML = false;
//   bool limpo = assinatura.GerarXML(nota.signature);
//   xml += assinatura.Gerador.ArquivoFormatoXML;
//
// The algorithms are the ones the NF-e standard fixes: Canonical XML 1.0
// without comments, enveloped signature, RSA-SHA1 and SHA-1.
#pragma once

#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/xml/Gerador.h"

namespace xmldsig {
inline constexpr std::string_view Namespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view Enveloped =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view RsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr std::string_view Sha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
}  // namespace xmldsig

class TSignatureW {
public:
  TGerador Gerador;

  // Replaces the generator's text and alerts with the Signature element of
  // `assinatura`; true when no alert was raised (an empty digest, signature
  // value or certificate raises "Nenhum valor informado" and is written as an
  // empty element).
  bool GerarXML(const TSignature &assinatura);
};
