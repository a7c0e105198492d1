#include "nfe/services/DFeWebService.h"

#include "nfe/model/DateTime.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/services/RespostaXml.h"

namespace {

constexpr std::string_view Declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool ContemAssinatura(std::string_view texto) {
  return str::LowerCase(texto).find("<signature") != std::string::npos;
}

// A message that begins with an XML declaration loses it inside the
// envelope: a declaration anywhere but at the start is not XML.
std::string_view SemDeclaracao(std::string_view xml) {
  std::size_t i = 0;
  while (i < xml.size() && str::IsBlankChar(xml[i])) ++i;
  if (xml.substr(i, 5) != "<?xml") return xml;
  const std::size_t fim = xml.find("?>", i);
  return fim == std::string_view::npos ? xml : xml.substr(fim + 2);
}

std::string TextoComCausa(const std::string &texto, const std::exception *causa) {
  if (!causa) return texto;
  if (texto.empty()) return causa->what();
  return texto + "\r\n" + causa->what();
}

}  // namespace

TDFeWebService::TDFeWebService()
    : FSoapEnvelopeAtributtes(
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
          "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"") {}

void TDFeWebService::Clear() {
  FDadosMsg.clear();
  FRetornoWS.clear();
  FRetWS.clear();
  FMsg.clear();
}

bool TDFeWebService::Executar() {
  RegistrarLog("Inicio " + ClassName(), false);
  struct TConcluir {
    TDFeWebService &s;
    ~TConcluir() {
      try {
        s.ConcluirServico();
      } catch (...) {  // restoring state must not hide the call's own outcome
      }
    }
  } concluir{*this};

  PrepararServico();
  DefinirDadosMsg();
  MontarEnvelope();
  GravarEnvio();

  bool resultado = false;
  try {
    try {
      Transmitir();
      resultado = TratarResposta();
    } catch (...) {
      RegistrarLog(TextoDoLog(), true);
      GravarResposta();
      throw;
    }
    RegistrarLog(TextoDoLog(), true);
    GravarResposta();
  } catch (const std::exception &e) {
    resultado = false;
    LevantarErro(TextoDoErro(e), &e);
  }
  return resultado;
}

void TDFeWebService::RegistrarLog(const std::string &, bool) {}

void TDFeWebService::LevantarErro(const std::string &texto, const std::exception *causa) {
  throw EFiscalDFeException(TextoComCausa(texto, causa));
}

void TDFeWebService::Falhar(const std::string &texto, const std::exception *causa) {
  LevantarErro(texto, causa);
  throw EFiscalDFeException(TextoComCausa(texto, causa));
}

void TDFeWebService::PrepararServico() {
  Clear();
  DefinirURL();
  if (FURL.empty()) Falhar("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (FServico.empty()) Falhar("Servico não definido para: " + ClassName());
  if (FSoapAction.empty()) Falhar("SoapAction não definido para: " + ClassName());
  if (FSoapAction == "*") FSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  Falhar("DefinirServicoEAction não implementado para: " + ClassName());
}

void TDFeWebService::DefinirURL() {}

void TDFeWebService::DefinirDadosMsg() {
  Falhar("DefinirDadosMsg não implementado para: " + ClassName());
}

void TDFeWebService::MontarEnvelope() {
  const std::string &v = FSoapVersion;
  std::string e = "<" + v + ":Envelope " + FSoapEnvelopeAtributtes + ">";
  if (!FHeaderElement.empty()) {
    e += "<" + v + ":Header><" + FHeaderElement + " xmlns=\"" + FServico + "\">";
    e += ConteudoCabecalho();
    e += "</" + FHeaderElement + "></" + v + ":Header>";
  }
  e += "<" + v + ":Body><" + FBodyElement + " xmlns=\"" + FServico + "\">";
  e += SemDeclaracao(FDadosMsg);
  e += "</" + FBodyElement + "></" + v + ":Body></" + v + ":Envelope>";
  FEnvelopeSoap = std::move(e);
}

void TDFeWebService::GravarEnvio() {
  if (FArqEnv.empty()) return;
  const std::string prefixo = PrefixoArquivo();
  if (SalvarMensagens()) GravarArquivo(prefixo + "-" + FArqEnv + ".xml", FDadosMsg);
  if (SalvarEnvelopes()) GravarArquivo(prefixo + "-" + FArqEnv + "-soap.xml", FEnvelopeSoap);
}

void TDFeWebService::GravarResposta() {
  if (FArqResp.empty()) return;
  const std::string prefixo = PrefixoArquivo();
  if (SalvarMensagens()) GravarArquivo(prefixo + "-" + FArqResp + ".xml", FRetWS);
  if (SalvarEnvelopes()) GravarArquivo(prefixo + "-" + FArqResp + "-soap.xml", FRetornoWS);
}

void TDFeWebService::ConcluirServico() {}

void TDFeWebService::VerificarValidade() {
  TDFeSSL &ssl = SSL();
  const bool configurado =
      !ssl.NumeroSerie().empty() || !ssl.DadosPFX().empty() || !ssl.ArquivoPFX().empty();
  if (!configurado || !VerificarValidadeCertificado()) return;
  const TDateTime vencimento = ssl.CertDataVenc();
  if (Now() > vencimento)
    throw EFiscalDFeException("Data de Validade do Certificado já expirou: " +
                              FormatDateTime("dd/mm/yyyy", vencimento));
}

void TDFeWebService::Transmitir() {
  FRetWS.clear();
  FRetornoWS.clear();
  VerificarValidade();

  if ((FMimeType.empty() || FMimeType.find("xml") != std::string::npos) &&
      !ContemAssinatura(FEnvelopeSoap) && !FEnvelopeSoap.starts_with("<?xml"))
    FEnvelopeSoap = std::string(Declaracao) + FEnvelopeSoap;

  TDFeSSL &ssl = SSL();
  for (int retransmissoes = 0;; ++retransmissoes) {
    FRetWS.clear();
    FRetornoWS.clear();
    try {
      FRetornoWS = ssl.Enviar(FEnvelopeSoap, FURL, FSoapAction, FMimeType, FAuthorizationHeader);
      FHttpResultCode = ssl.HTTPResultCode();
      FInternalErrorCode = ssl.InternalErrorCode();
      return;
    } catch (const std::exception &) {
      FHttpResultCode = ssl.HTTPResultCode();
      FInternalErrorCode = ssl.InternalErrorCode();
      const TDFeTransmitErrorEvent tratador = OnTransmitError();
      if (!tratador) throw;
      bool tratado = false, retentar = false;
      tratador(FHttpResultCode, FInternalErrorCode, FSoapAction, FEnvelopeSoap, FURL, tratado,
               retentar);
      if (retentar && retransmissoes < MaxRetransmissoes) continue;
      if (tratado) return;
      throw;
    }
  }
}

bool TDFeWebService::TratarResposta() {
  Falhar("TratarResposta não implementado para: " + ClassName());
}

void TDFeWebService::RecortarRetWS(std::initializer_list<std::string_view> nomes) {
  FRetWS = resposta::RecortarResposta(FRetornoWS, nomes);
  ExigirResposta();
}

void TDFeWebService::ExigirResposta() {
  if (!FRetWS.empty()) return;
  std::string texto = "Erro ao obter resposta do webservice.";
  if (!FRetornoWS.empty()) texto += "\r\n" + FRetornoWS;
  throw EFiscalDFeException(texto);
}

std::string TDFeWebService::RaizWSDL() {
  return SSL().NameSpaceURI() + "/wsdl/";
}

void TDFeWebService::AssinarMensagem(const std::string &xml, const std::string &docElement,
                                     const std::string &infElement, const std::string &textoErro) {
  try {
    FDadosMsg = SSL().Assinar(xml, docElement, infElement);
  } catch (const std::exception &e) {
    Falhar(textoErro, &e);
  }
}

std::string TDFeWebService::TextoDoLog() const {
  return "";
}

std::string TDFeWebService::TextoDoErro(const std::exception &) const {
  return "";
}

std::string TDFeWebService::ConteudoCabecalho() {
  return ElementoUF() + GerarVersaoDadosSoap();
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  Falhar("GerarVersaoDadosSoap não implementado para: " + ClassName());
}

std::string TDFeWebService::ElementoUF() {
  return "<cUF>" + std::to_string(UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::PrefixoArquivo() {
  return FormatDateTime("yyyymmddhhnnss", Now());
}
