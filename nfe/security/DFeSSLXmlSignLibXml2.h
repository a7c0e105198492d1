// XML signer over libxml2 and OpenSSL, selected by xsLibXml2.
//
// Signing puts an enveloped XML-DSig signature (Canonical XML 1.0 without
// comments for the reference and for SignedInfo, RSA-SHA1 and SHA-1 unless
// TDFeSSL::SSLDgst asks for SHA-256/512) as the last child of `docElement`,
// over the element whose Id the reference names, with the signer's
// certificate in KeyInfo/X509Data/X509Certificate.  The private key is only
// ever used through the EVP_PKEY of the certificate class, so a key held by a
// token signs the same way as a key in a file.  The output has no line
// breaks and no blanks inside the Base64 values.
//
//   TDFeSSL ssl;  ssl.SetSSLLib(libOpenSSL);  ... certificate ...
//   std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
//   std::string erro;
//   bool ok = ssl.VerificarAssinatura(assinado, erro, "infNFe");
//
// Validation against a schema uses libxml2's validator with the schema
// parsed once per process (ValidadorSchema.h).
#pragma once

#include <cstddef>
#include <string>

#include "nfe/security/DFeSSLXmlSignClass.h"
#include "nfe/security/SSLTypes.h"

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL &owner) : TDFeSSLXmlSignClass(owner) {}
  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }

  // `ConteudoXML` in UTF-8 (a declaration naming another encoding is
  // honoured).  Line breaks are taken out before signing, so the signed
  // bytes are the ones returned.  A document that already holds a signature
  // (and the default SignatureNode) is signed again in place.  Raises
  // EFiscalDFeException on every failure.
  std::string Assinar(const std::string &ConteudoXML, const std::string &docElement,
                      const std::string &infElement, const std::string &SignatureNode,
                      const std::string &SelectionNamespaces, const std::string &IdSignature,
                      const std::string &IdAttr) override;
  bool Validar(const std::string &ConteudoXML, const std::string &ArqSchema,
               std::string &MsgErro) override;
  // Checks every reference digest and the signature value against the
  // certificate in KeyInfo (its trust is not judged here).  With
  // `infElement` set, a reference must cover an element of that name: a
  // valid signature over something else does not vouch for the document.
  bool VerificarAssinatura(const std::string &ConteudoXML, std::string &MsgErro,
                           const std::string &infElement, const std::string &SignatureNode,
                           const std::string &SelectionNamespaces, const std::string &IdSignature,
                           const std::string &IdAttr) override;

  // The signature template, as one string without blanks between its parts;
  // values are left empty unless given.
  struct TValoresAssinatura {
    std::string DigestValue, SignatureValue, X509Certificate;
  };
  static std::string TemplateAssinatura(TSSLDgst dgst, const std::string &URI,
                                        const std::string &IdSignature, bool comX509,
                                        const TValoresAssinatura &valores = {});
  // How many XML-DSig Signature elements the document holds (0 when it does
  // not parse).
  static std::size_t QuantidadeDeAssinaturas(const std::string &ConteudoXML);
  // The namespace declarations for SignatureNode, always binding "ds" to the
  // XML-DSig namespace first.
  static std::string AjustarSelectionNamespaces(const std::string &SelectionNamespaces);
};
