// Strategy of TDFeSSL that finds and loads the issuer's certificate, reads
// its data and hashes.  The base class implements the generic sources (file
// and URL) and raises for what needs a real certificate library.
#pragma once

#include <string>
#include <vector>

#include "nfe/security/DadosCertificado.h"
#include "nfe/security/SSLTypes.h"

class TDFeSSL;
struct x509_st;      // OpenSSL X509
struct evp_pkey_st;  // OpenSSL EVP_PKEY

class TDFeSSLCryptClass {
public:
  explicit TDFeSSLCryptClass(TDFeSSL &owner) : FpDFeSSL(owner) {}
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass &) = delete;
  TDFeSSLCryptClass &operator=(const TDFeSSLCryptClass &) = delete;

  virtual std::string ClassName() const { return "TDFeSSLCryptClass"; }
  virtual std::string Versao() const { return ""; }

  // Unloads, then loads from the first source set in the owner: URLPFX,
  // DadosPFX, ArquivoPFX, NumeroSerie.  A failure leaves nothing loaded.
  void CarregarCertificado();
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const std::string &DERBase64);
  virtual std::string CalcHash(const std::string &AData, TSSLDgst Digest, TSSLHashOutput Saida,
                               bool Assina);
  virtual bool ValidarHash(const std::string &AData, TSSLDgst Digest, const std::string &Hash,
                           bool Assinado);
  virtual void Clear();

  bool CertificadoLido() const { return FpCertificadoLido; }
  TDadosCertificado &DadosCertificado() { return FpDadosCertificado; }
  const TDadosCertificado &DadosCertificado() const { return FpDadosCertificado; }
  TListaCertificados &ListaCertificados() { return FpListaCertificados; }

  // The loaded certificate, its private key and the chain that came with it,
  // for the signer and the HTTPS transport.  Borrowed handles (nullptr when
  // nothing is loaded); take a reference (ssl::Referenciar) to keep one.
  virtual x509_st *CertificadoX509() const { return nullptr; }
  virtual evp_pkey_st *ChavePrivada() const { return nullptr; }
  virtual std::vector<x509_st *> CadeiaCertificados() const { return {}; }

protected:
  // PKCS#12 bytes to load: those read from the file or URL, else the
  // owner's DadosPFX.
  virtual std::string DadosPFXAtuais() const;
  virtual void LerPFXDeArquivo();
  virtual void BaixarPFXDeURL();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  virtual void PreencherDadosCertificado() {}

  TDFeSSL &FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
  // Bytes read from ArquivoPFX or downloaded from URLPFX.  They are kept
  // here rather than in the owner's DadosPFX, so the file and URL settings
  // survive a load (the URL's local copy depends on both).
  std::string FpPFXCache;

private:
  void CarregarSemLimpar();
};
