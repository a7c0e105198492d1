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
#include <vector>

#include "nfe/security/DFeSSLXmlSignClass.h"
#include "nfe/security/SSLTypes.h"

struct x509_st;      // X509
struct evp_pkey_st;  // EVP_PKEY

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
  // Signs every `docElement` of the document (a note, or each note of a
  // batch or of any envelope) in its place, so that its canonical form takes
  // in what it inherits there (the namespaces of a batch's root), replacing
  // an older signature; the signatures are then checked on the text as
  // written, as VerificarDocumento checks them, before anything is returned.
  // A note of another company than the certificate's (CNPJ root), a DOCTYPE,
  // a certificate out of its validity: EFiscalDFeException.  `quantas`: how
  // many were signed.  The text returned is UTF-8 with its declaration.
  std::string AssinarDocumento(const std::string &ConteudoXML, const std::string &docElement,
                               const std::string &infElement, int &quantas);

  // Checks the signature (the first XML-DSig Signature, or SignatureNode):
  // that it is bound to its place (the last child of the element it signs,
  // one Reference to that element's own signed child, a note's infNFe, and
  // that Id nowhere else), its one certificate in KeyInfo, the digest of
  // what it covers and its value (the certificate's trust is not judged
  // here).  With `infElement` set, the signed element must bear that name.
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
  // One signature of a document as verification judged it.
  struct TAssinaturaVerificada {
    std::string Elemento;   // the signed element's name ("infNFe"), when it was found
    std::string Id;         // its Id
    std::string Titular;    // subject of the signature's certificate
    std::string Documento;  // the CNPJ (or CPF) that certificate carries; "" when none
    std::string Erro;       // why it fails; "" when valid
    bool Valida() const noexcept { return Erro.empty(); }
  };
  // Every signature of the document, checked as VerificarAssinatura checks
  // one, and for a note, event or voiding also that its certificate is the
  // issuer's (the same CNPJ root, as the authority demands); and every note,
  // event or voiding that has no signature, as a failure.  In document
  // order, from one parse and one walk: a lot of a thousand notes costs a
  // thousand verifications.  `erro`: why nothing could be checked (a text that
  // does not parse, or holds no signature).
  // `conferirEmitente` false leaves the issuer out (a signer checking its own work).
  static std::vector<TAssinaturaVerificada> VerificarDocumento(const std::string &ConteudoXML,
                                                               std::string &erro,
                                                               bool conferirEmitente = true);

  // How many XML-DSig Signature elements the document holds (0 when it does
  // not parse).
  static std::size_t QuantidadeDeAssinaturas(const std::string &ConteudoXML);
  // The namespace declarations for SignatureNode, always binding "ds" to the
  // XML-DSig namespace first.
  static std::string AjustarSelectionNamespaces(const std::string &SelectionNamespaces);

private:
  struct TChave {
    x509_st *Certificado;
    evp_pkey_st *Chave;
  };
  // The loaded certificate and its key, fit for signing: an RSA key and a
  // certificate within its validity (EFiscalDFeException otherwise).
  TChave ChaveParaAssinar();
};
