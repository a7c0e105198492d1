// What the NF-e services share, the service status and the container.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/TabelaServicos.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/FusoHorario.h"

namespace {

std::string DataHoraLog(TDateTime d) {
  return d == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

// The longest average processing time taken from an answer (seconds): the
// wait before polling follows the authority, but an absurd value from a
// garbled answer must neither overflow nor stall the caller for hours.
constexpr int TMedMaximo = 600;

}  // namespace

// --- TNFeWebService ----------------------------------------------------------------------

TNFeWebService::TNFeWebService(TFiscalNFe &owner, TStatusFiscalNFe status, TLayOut layout,
                               std::string arqEnv, std::string arqResp)
    : FPFiscalNFe(owner), FPStatus(status), FPLayout(layout) {
  FArqEnv = std::move(arqEnv);
  FArqResp = std::move(arqResp);
}

void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  FPFiscalNFe.SSL().SetUseCertificateHTTP(true);
}

TDFeSSL &TNFeWebService::SSL() {
  return FPFiscalNFe.SSL();
}

int TNFeWebService::UFCodigo() const {
  return FPFiscalNFe.Configuracoes().WebServices().UFCodigo();
}

bool TNFeWebService::SalvarMensagens() const {
  return FPFiscalNFe.Configuracoes().Geral().Salvar();
}

bool TNFeWebService::SalvarEnvelopes() const {
  return FPFiscalNFe.Configuracoes().WebServices().Salvar();
}

void TNFeWebService::GravarArquivo(const std::string &nome, const std::string &conteudo) {
  FPFiscalNFe.Gravar(nome, conteudo);
}

bool TNFeWebService::VerificarValidadeCertificado() const {
  return FPFiscalNFe.Configuracoes().Certificados().VerificarValidade();
}

TDFeTransmitErrorEvent TNFeWebService::OnTransmitError() const {
  return FPFiscalNFe.OnTransmitError();
}

void TNFeWebService::RegistrarLog(const std::string &texto, bool) {
  if (texto.empty() || !FPFiscalNFe.OnGerarLog()) return;
  bool tratado = false;
  FPFiscalNFe.OnGerarLog()(texto, tratado);
}

void TNFeWebService::LevantarErro(const std::string &texto, const std::exception *causa) {
  if (texto.empty() && causa)
    FPFiscalNFe.GerarException(causa->what());
  else
    FPFiscalNFe.GerarException(texto, causa);
}

void TNFeWebService::PrepararServico() {
  // Saved before anything can fail, so that ConcluirServico always has the
  // values to put back.
  FSSLTypeSalvo = SSL().SSLType();
  FHeaderElementSalvo = FHeaderElement;
  FSalvo = true;
  FPrefixoArquivo.clear();
  TDFeWebService::PrepararServico();
  // Layout 4.00 requests carry no SOAP header.
  if (Versao400()) FHeaderElement.clear();
  FPFiscalNFe.SetStatus(FPStatus);
}

void TNFeWebService::ConcluirServico() {
  if (FSalvo) {
    SSL().SetSSLType(FSSLTypeSalvo);
    FHeaderElement = FHeaderElementSalvo;
    FSalvo = false;
  }
  FPFiscalNFe.SetStatus(stIdle);
}

bool TNFeWebService::Versao400() const {
  return FPFiscalNFe.Configuracoes().Geral().VersaoDF() == ve400;
}

void TNFeWebService::DefinirURL() {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  DefinirURLPara(cfg.Geral().ModeloDF(), cfg.WebServices().UFCodigo(), cfg.WebServices().Ambiente(),
                 FPLayout);
}

void TNFeWebService::DefinirURLPara(TpcnModeloDF modelo, int cUF, TpcnTipoAmbiente ambiente,
                                    TLayOut layout, double versao) {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  FPFiscalNFe.LerParamsIni();
  double v = versao > 0 ? versao : VersaoDFToDbl(cfg.Geral().VersaoDF());
  // Events of other kinds than the issuer's own are received by the
  // national environment.
  const std::string autoridade =
      layout == LayNFeEventoAN ? std::string("AN")
                               : AutoridadeDaEmissao(CUFtoUF(cUF), cfg.Geral().FormaEmissao());
  std::string soapAction, wsdl;
  FURL = FPFiscalNFe.TabelaServicos().LerServicoDeParams(modelo, autoridade, ambiente, layout, v,
                                                         soapAction, wsdl);
  FVersaoServico = VersaoTabelaParaTexto(v);
  FVersaoServicoNum = v;
  FAmbiente = ambiente;
  FSoapAction = std::move(soapAction);
  FWSDLTabela = std::move(wsdl);
  FPLayout = layout;
}

void TNFeWebService::DefinirNomesSoap(const std::string &wsdl, const std::string &operacao) {
  FServico = RaizWSDL() + (FWSDLTabela.empty() ? wsdl : FWSDLTabela);
  if (FSoapAction.empty()) FSoapAction = FServico + operacao;
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  return "<versaoDados>" + FVersaoServico + "</versaoDados>";
}

std::string TNFeWebService::PrefixoArquivo() {
  return FPrefixoArquivo.empty() ? TDFeWebService::PrefixoArquivo() : FPrefixoArquivo;
}

NotaFiscal *TNFeWebService::NotaDaChave(const std::string &chave) const {
  TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  const std::string procurada = ApenasNumerosChave(chave);
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NumID() == procurada) return &notas.Items(i);
  return nullptr;
}

// --- TNFeStatusServico -------------------------------------------------------------------

TNFeStatusServico::TNFeStatusServico(TFiscalNFe &owner)
    : TNFeWebService(owner, stNFeStatusServico, LayNfeStatusServico, "ped-sta", "sta") {}

void TNFeStatusServico::DefinirServicoEAction() {
  if (Versao400())
    DefinirNomesSoap("NFeStatusServico4", "/nfeStatusServicoNF");
  else
    DefinirNomesSoap("NfeStatusServico2", "/nfeStatusServicoNF2");
}

void TNFeStatusServico::DefinirDadosMsg() {
  const auto &ws = FPFiscalNFe.Configuracoes().WebServices();
  FDadosMsg = GerarConsStatServ(ws.Ambiente(), ws.UFCodigo(), FVersaoServico);
}

bool TNFeStatusServico::TratarResposta() {
  RecortarRetWS({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
  FRet = TRetConsStatServ();
  FRet.LerXml(FRetWS);
  auto &ws = FPFiscalNFe.Configuracoes().WebServices();

  // The SVRS servers have answered in the wrong hour around daylight-saving
  // changes; a received time an hour off is put right.
  const TDateTime agora = Now();
  if (FRet.dhRecbto != 0 && str::LowerCase(FURL).find("svrs.rs.gov.br") != std::string::npos &&
      std::abs(FRet.dhRecbto - agora) > 50.0 / 1440 && !HorarioDeVeraoNaUF(ws.UF(), agora))
    FRet.dhRecbto -= 60.0 / 1440;

  FMsg = FRet.xMotivo + "\r\n" + FRet.xObs;
  if (ws.AjustaAguardaConsultaRet())
    ws.SetAguardarConsultaRet(static_cast<std::uint32_t>(std::clamp(FRet.TMed, 0, TMedMaximo)) *
                              1000u);
  return FRet.cStat == 107;
}

std::string TNFeStatusServico::TextoDoLog() const {
  return "Versão Layout: " + FRet.versao + " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) +
         "\r\nVersão Aplicativo: " + FRet.verAplic +
         " \r\nStatus Código: " + std::to_string(FRet.cStat) +
         "\r\nStatus Descrição: " + FRet.xMotivo + "\r\nUF: " + CUFtoUF(FRet.cUF) +
         "\r\nRecebimento: " + DataHoraLog(FRet.dhRecbto) +
         "\r\nTempo Médio: " + std::to_string(FRet.TMed) +
         "\r\nRetorno: " + DataHoraLog(FRet.dhRetorno) + "\r\nObservação: " + FRet.xObs + "\r\n";
}

std::string TNFeStatusServico::TextoDoErro(const std::exception &) const {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

// --- TWebServices ------------------------------------------------------------------------

TWebServices::TWebServices(TFiscalNFe &owner)
    : FOwner(owner),
      FStatusServico(std::make_unique<TNFeStatusServico>(owner)),
      FEnviar(std::make_unique<TNFeRecepcao>(owner)),
      FRetorno(std::make_unique<TNFeRetRecepcao>(owner)),
      FRecibo(std::make_unique<TNFeRecibo>(owner)),
      FConsulta(std::make_unique<TNFeConsulta>(owner)),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(owner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(owner, owner.EventoNFe())) {}

TWebServices::~TWebServices() = default;

void TWebServices::SetEspera(TEspera espera) {
  FEspera = std::move(espera);
}

void TWebServices::Esperar(std::uint32_t milissegundos) const {
  if (FEspera)
    FEspera(milissegundos);
  else if (milissegundos > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
}

bool TWebServices::Envia(int ALote, bool ASincrono, bool AZipado) {
  return Envia(std::to_string(ALote), ASincrono, AZipado);
}

bool TWebServices::Envia(const std::string &ALote, bool ASincrono, bool AZipado) {
  FEnviar->Clear();
  FRetorno->Clear();
  FEnviar->SetLote(ALote);
  FEnviar->SetSincrono(ASincrono);
  FEnviar->SetZipado(AZipado);
  if (!FEnviar->Executar()) FOwner.GerarException(FEnviar->Msg());
  // A synchronous answer is final unless the authority chose to process the
  // batch later and gave a receipt.
  if (ASincrono && (FEnviar->Recibo().empty() || FEnviar->cStat() != 103)) return true;
  FRetorno->SetRecibo(FEnviar->Recibo());
  if (!FRetorno->Executar()) FOwner.GerarException(FRetorno->Msg());
  return true;
}

void TWebServices::Inutiliza(const std::string &CNPJ, const std::string &AJustificativa,
                             std::int64_t NumeroFinal, std::int64_t NumeroInicial, int Serie,
                             int Modelo, int Ano) {
  const std::string digitos = ApenasNumerosDocumento(CNPJ);
  if (!ConferirCNPJ(digitos).empty()) throw EFiscalNFeException("CNPJ: " + digitos + ", inválido.");
  TNFeInutilizacao &inu = *FInutilizacao;
  inu.CNPJ = digitos;
  inu.Modelo = Modelo;
  inu.Serie = Serie;
  inu.Ano = Ano;
  inu.NumeroInicial = NumeroInicial;
  inu.NumeroFinal = NumeroFinal;
  inu.SetJustificativa(AJustificativa);
  if (!inu.Executar()) FOwner.GerarException(inu.Msg());
}
