// Certificate class over OpenSSL 3: PKCS#12 from file, memory or URL
// (old RC2-40 files included), or by serial number from the certificate
// store folder (TDFeStoreCertificados).
#pragma once

#include <vector>

#include "nfe/security/DFeSSLCryptClass.h"
#include "nfe/security/OpenSSLUtil.h"

class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
  explicit TDFeOpenSSL(TDFeSSL &owner) : TDFeSSLCryptClass(owner) {}
  ~TDFeOpenSSL() override;

  std::string ClassName() const override { return "TDFeOpenSSL"; }
  std::string Versao() const override;

  void DescarregarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const std::string &DERBase64) override;
  std::string CalcHash(const std::string &AData, TSSLDgst Digest, TSSLHashOutput Saida,
                       bool Assina) override;
  bool ValidarHash(const std::string &AData, TSSLDgst Digest, const std::string &Hash,
                   bool Assinado) override;

  x509_st *CertificadoX509() const override { return FCertificado.get(); }
  evp_pkey_st *ChavePrivada() const override { return FChave.get(); }
  std::vector<x509_st *> CadeiaCertificados() const override;

protected:
  void CarregarCertificadoDeDadosPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void PreencherDadosCertificado() override;

private:
  void Adotar(ssl::TCertificadoComChave &&r);

  ssl::X509Ptr FCertificado;
  ssl::EVPPKeyPtr FChave;
  std::vector<ssl::X509Ptr> FCadeia;
  TSSLTipoCertificado FTipo = tpcDesconhecido;
};
