// XML signer over libxml2 and OpenSSL, selected by xsLibXml2.  It signs with
// the key of the certificate class (CertificadoX509 / ChavePrivada of
// TDFeSSL::SSLCryptClass) and validates with libxml2's schema validator.
#pragma once

#include "nfe/security/DFeSSLXmlSignClass.h"

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL &owner) : TDFeSSLXmlSignClass(owner) {}
  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }
};
