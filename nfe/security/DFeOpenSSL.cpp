#include "nfe/security/DFeOpenSSL.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>
#include <filesystem>

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeStoreCertificados.h"

namespace {

bool SoHexa(const std::string &s) {
  if (s.empty() || s.size() % 2 != 0) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string DeHexa(const std::string &s) {
  std::string r;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    r += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  return r;
}

// The forms a caller may have used for an expected hash or signature.
std::vector<std::string> FormasDoHash(const std::string &hash) {
  std::vector<std::string> formas{hash};
  const std::string limpo = str::Trim(hash);
  if (SoHexa(limpo)) formas.push_back(DeHexa(limpo));
  std::string b64;
  if (ssl::Base64Decode(limpo, b64) && !b64.empty()) formas.push_back(b64);
  return formas;
}

std::filesystem::path PastaDoStore(const TDFeSSL &ssl) {
  return ssl.StorePath().empty() ? TDFeStoreCertificados::PastaPadrao(ssl.StoreLocation())
                                 : std::filesystem::path(ssl.StorePath());
}

}  // namespace

TDFeOpenSSL::~TDFeOpenSSL() = default;

std::string TDFeOpenSSL::Versao() const {
  return OpenSSL_version(OPENSSL_VERSION);
}

void TDFeOpenSSL::DescarregarCertificado() {
  FCertificado.reset();
  FChave.reset();
  FCadeia.clear();
  FTipo = tpcDesconhecido;
  TDFeSSLCryptClass::DescarregarCertificado();
}

std::vector<x509_st *> TDFeOpenSSL::CadeiaCertificados() const {
  std::vector<x509_st *> r;
  for (const auto &c : FCadeia) r.push_back(c.get());
  return r;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  ssl::TSegredo senha(FpDFeSSL.Senha());
  Adotar(ssl::LerPKCS12(DadosPFXAtuais(), senha.str()));
}

void TDFeOpenSSL::CarregarCertificadoDeNumeroSerie() {
  TDFeStoreCertificados store(PastaDoStore(FpDFeSSL));
  Adotar(store.Carregar(FpDFeSSL.NumeroSerie()));
}

void TDFeOpenSSL::Adotar(ssl::TCertificadoComChave &&r) {
  FCertificado = std::move(r.Certificado);
  FChave = std::move(r.Chave);
  FCadeia = std::move(r.Cadeia);
  FTipo = tpcA1;
}

void TDFeOpenSSL::PreencherDadosCertificado() {
  if (!FCertificado) throw EFiscalDFeException("Certificado Digital não Carregado!");
  ssl::PreencherDados(FCertificado.get(), FpDadosCertificado);
  FpDadosCertificado.SetTipo(FTipo);
}

void TDFeOpenSSL::LerCertificadosStore() {
  FpListaCertificados.Clear();
  TDFeStoreCertificados store(PastaDoStore(FpDFeSSL));
  for (auto &dados : store.Listar()) FpListaCertificados.Add(std::move(dados));
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string &DERBase64) {
  DescarregarCertificado();
  std::string der;
  if (DERBase64.empty() || !ssl::Base64Decode(DERBase64, der)) return false;
  ssl::X509Ptr cert = ssl::LerCertificadoDER(der);
  if (!cert) return false;
  FCertificado = std::move(cert);
  FTipo = tpcDesconhecido;
  PreencherDadosCertificado();
  FpCertificadoLido = true;
  return !FpDadosCertificado.SubjectName().empty();
}

std::string TDFeOpenSSL::CalcHash(const std::string &AData, TSSLDgst Digest, TSSLHashOutput Saida,
                                  bool Assina) {
  if (Assina && !FChave) throw EFiscalDFeException("Certificado Digital não Carregado!");
  const std::string bruto =
      Assina ? ssl::AssinarDigest(FChave.get(), Digest, AData) : ssl::Digest(Digest, AData);
  switch (Saida) {
    case outHexa:
      return ssl::HexUpper(bruto);
    case outBase64:
      return str::Trim(ssl::Base64Encode(bruto));
    case outBinary:
      break;
  }
  return bruto;
}

bool TDFeOpenSSL::ValidarHash(const std::string &AData, TSSLDgst Digest, const std::string &Hash,
                              bool Assinado) {
  if (Assinado) {
    if (!FCertificado) throw EFiscalDFeException("Certificado Digital não Carregado!");
    for (const auto &assinatura : FormasDoHash(Hash))
      if (ssl::VerificarAssinaturaDigest(FCertificado.get(), Digest, AData, assinatura))
        return true;
    return false;
  }
  const std::string calculado = ssl::Digest(Digest, AData);
  for (const auto &forma : FormasDoHash(Hash))
    if (forma == calculado) return true;
  return false;
}
