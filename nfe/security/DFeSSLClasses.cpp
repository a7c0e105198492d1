// The base strategy classes: what is generic, and the messages of what a
// concrete class must provide.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "nfe/model/FiscalException.h"
#include "nfe/model/LeituraArquivo.h"
#include "nfe/security/ArquivoPrivado.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/OpenSSLUtil.h"

namespace fs = std::filesystem;

namespace {

TDateTime DataDoArquivo(const std::string &caminho) {
  std::error_code ec;
  const auto quando = fs::last_write_time(caminho, ec);
  if (ec) return 0;
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(quando));
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSSLLib combinations

TSSLLibSelecao SelecaoDeSSLLib(TSSLLib lib, TSSLLibSelecao atual) {
  switch (lib) {
    case libNone:
      return {cryNone, httpNone, xsNone};
    case libOpenSSL:
      return {cryOpenSSL, httpOpenSSL, xsLibXml2};
    case libCapicom:
      return {cryCapicom, httpWinINet, xsMsXmlCapicom};
    case libCapicomSoap:
      return {cryCapicom, httpIndy, xsMsXmlCapicom};
    case libWinCrypt:
      return {cryWinCrypt, httpWinHttp, xsLibXml2};
    case libCustom:
      break;
  }
  return atual;
}

TSSLLib SSLLibDeSelecao(TSSLLibSelecao s) {
  for (TSSLLib lib : {libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt}) {
    const TSSLLibSelecao t = SelecaoDeSSLLib(lib, s);
    if (t.Crypt == s.Crypt && t.Http == s.Http && t.XmlSign == s.XmlSign) return lib;
  }
  return libCustom;
}

// ---------------------------------------------------------------------------
// TDFeSSLCryptClass

TDFeSSLCryptClass::~TDFeSSLCryptClass() {
  ssl::Limpar(FpPFXCache);
}

void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  try {
    CarregarSemLimpar();
  } catch (...) {
    DescarregarCertificado();
    throw;
  }
}

void TDFeSSLCryptClass::CarregarSemLimpar() {
  if (!FpDFeSSL.URLPFX().empty())
    BaixarPFXDeURL();
  else if (!FpDFeSSL.DadosPFX().empty())
    CarregarCertificadoDeDadosPFX();
  else if (!FpDFeSSL.ArquivoPFX().empty())
    LerPFXDeArquivo();
  else if (!FpDFeSSL.NumeroSerie().empty())
    CarregarCertificadoDeNumeroSerie();
  else
    throw EFiscalDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  PreencherDadosCertificado();
  FpCertificadoLido = true;
}

void TDFeSSLCryptClass::DescarregarCertificado() {
  FpDadosCertificado.Clear();
  ssl::Limpar(FpPFXCache);
  FpCertificadoLido = false;
}

void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
}

std::string TDFeSSLCryptClass::DadosPFXAtuais() const {
  return FpPFXCache.empty() ? FpDFeSSL.DadosPFX() : FpPFXCache;
}

void TDFeSSLCryptClass::LerPFXDeArquivo() {
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  ssl::Limpar(FpPFXCache);
  FpPFXCache = LerArquivoInteiro(arquivo);
  CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::BaixarPFXDeURL() {
  const std::string url = FpDFeSSL.URLPFX();
  const std::string arquivo = FpDFeSSL.ArquivoPFX();

  // A local copy that is still good for a while spares the download.
  std::string cnpjAtual;
  std::error_code ec;
  if (!arquivo.empty() && fs::is_regular_file(arquivo, ec)) {
    bool manter = false;
    try {
      LerPFXDeArquivo();
      PreencherDadosCertificado();
      cnpjAtual = FpDadosCertificado.CNPJ();
      const TDateTime hoje = DateOf(Now());
      manter = FpDadosCertificado.DataVenc() > hoje + 15 || DataDoArquivo(arquivo) >= hoje;
    } catch (const EFiscalDFeException &) {
      // An unreadable local copy is replaced by the download.
    }
    if (manter) return;
    DescarregarCertificado();
    Clear();
  }

  std::string corpo;
  int codigo = 0;
  const bool usarCertificado = FpDFeSSL.UseCertificateHTTP();
  FpDFeSSL.SetUseCertificateHTTP(false);
  try {
    corpo = FpDFeSSL.HTTPGet(url);
    codigo = FpDFeSSL.HTTPResultCode();
  } catch (...) {
    FpDFeSSL.SetUseCertificateHTTP(usarCertificado);
    throw;
  }
  FpDFeSSL.SetUseCertificateHTTP(usarCertificado);

  if (codigo < 200 || codigo > 202)
    throw EFiscalDFeException("Http erro " + std::to_string(codigo) + ", baixando Certificado de " +
                              url);
  if (corpo.empty()) throw EFiscalDFeException("Certificado obtido de " + url + " é inválido");

  DescarregarCertificado();
  FpPFXCache = std::move(corpo);
  try {
    CarregarCertificadoDeDadosPFX();
    PreencherDadosCertificado();
  } catch (const EFiscalDFeException &) {
    throw EFiscalDFeException("Certificado obtido de " + url + " é inválido");
  }
  if (!cnpjAtual.empty() && FpDadosCertificado.CNPJ() != cnpjAtual)
    throw EFiscalDFeException("CNPJ do Certificado obtido de " + url +
                              " é diferente do CNPJ atual");
  if (!arquivo.empty()) GravarArquivoPrivado(arquivo, FpPFXCache);
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  throw EFiscalDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " +
                            ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
  throw EFiscalDFeException("\"CarregarCertificadoDeNumeroSerie\" não suportado em: " +
                            ClassName());
}

std::string TDFeSSLCryptClass::SelecionarCertificado() {
  throw EFiscalDFeException("\"SelecionarCertificado\" não suportado em: " + ClassName());
}

void TDFeSSLCryptClass::LerCertificadosStore() {
  throw EFiscalDFeException("\"LerCertificadosStore\" não suportado em: " + ClassName());
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string &) {
  throw EFiscalDFeException("\"CarregarCertificadoPublico\" não suportado em: " + ClassName());
}

std::string TDFeSSLCryptClass::CalcHash(const std::string &, TSSLDgst, TSSLHashOutput, bool) {
  throw EFiscalDFeException("\"CalcHash\" não suportado em: " + ClassName());
}

bool TDFeSSLCryptClass::ValidarHash(const std::string &, TSSLDgst, const std::string &, bool) {
  throw EFiscalDFeException("\"ValidarHash\" não suportado em: " + ClassName());
}

// ---------------------------------------------------------------------------
// TDFeSSLHttpClass

void TDFeSSLHttpClass::Clear() {
  FDataResp.clear();
  FHeaderResp.clear();
  FHTTPResultCode = 0;
  FInternalErrorCode = 0;
}

std::string TDFeSSLHttpClass::Enviar(const std::string &ConteudoXML, const std::string &AURL,
                                     const std::string &ASoapAction, const std::string &AMimeType,
                                     const std::string &AAuthorizationHeader) {
  FDataReq.clear();
  if (!ConteudoXML.empty()) {
    FMethod = "POST";
    FDataReq = ConteudoXML;  // already UTF-8: sent as it is
  } else {
    FMethod = "GET";
  }
  FHeaderReq.clear();
  if (!AAuthorizationHeader.empty()) FHeaderReq.push_back("Authorization: " + AAuthorizationHeader);
  FURL = AURL;
  FSoapAction = ASoapAction;
  FMimeType = AMimeType;

  std::string motivo;
  bool ok = false;
  try {
    Execute();
    ok = FHTTPResultCode >= 200 && FHTTPResultCode <= 202;
    motivo = LastErrorDesc();
  } catch (const std::exception &e) {
    motivo = LastErrorDesc();
    if (motivo.empty()) motivo = e.what();
  }
  if (!ok) {
    char cabecalho[96];
    std::snprintf(cabecalho, sizeof cabecalho,
                  "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: ", FInternalErrorCode,
                  FHTTPResultCode);
    throw EFiscalDFeException(cabecalho + FURL + "\r\n" + motivo + "\r\n" + FDataResp);
  }
  return FDataResp;
}

// ---------------------------------------------------------------------------
// TDFeSSLXmlSignClass

std::string TDFeSSLXmlSignClass::Assinar(const std::string &, const std::string &,
                                         const std::string &, const std::string &,
                                         const std::string &, const std::string &,
                                         const std::string &) {
  throw EFiscalDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string &, const std::string &, std::string &) {
  throw EFiscalDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string &, std::string &,
                                              const std::string &, const std::string &,
                                              const std::string &, const std::string &,
                                              const std::string &) {
  throw EFiscalDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}
