// Strategy of TDFeSSL that signs XML, validates it against a schema and
// verifies signatures.  The base class does none of it and says so.
#pragma once

#include <string>

class TDFeSSL;

class TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignClass(TDFeSSL &owner) : FpDFeSSL(owner) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass &) = delete;
  TDFeSSLXmlSignClass &operator=(const TDFeSSLXmlSignClass &) = delete;

  virtual std::string ClassName() const { return "TDFeSSLXmlSignClass"; }

  // Signs `infElement` of UTF-8 XML and puts the signature as the last child
  // of `docElement`; returns the signed UTF-8 text without declaration.
  virtual std::string Assinar(const std::string &ConteudoXML, const std::string &docElement,
                              const std::string &infElement, const std::string &SignatureNode,
                              const std::string &SelectionNamespaces,
                              const std::string &IdSignature, const std::string &IdAttr);
  // Schema validation; false with the reason in MsgErro for a bad document.
  virtual bool Validar(const std::string &ConteudoXML, const std::string &ArqSchema,
                       std::string &MsgErro);
  // Signature check; false with the reason in MsgErro.
  virtual bool VerificarAssinatura(const std::string &ConteudoXML, std::string &MsgErro,
                                   const std::string &infElement, const std::string &SignatureNode,
                                   const std::string &SelectionNamespaces,
                                   const std::string &IdSignature, const std::string &IdAttr);

protected:
  TDFeSSL &FpDFeSSL;
};
