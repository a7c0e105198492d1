// Number voiding: a signed inutNFe, and the ProcInutNFe that keeps the
// request with the authority's answer.
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/Gerador.h"

namespace {

std::string DataHoraLog(TDateTime d) {
  return d == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

}  // namespace

TNFeInutilizacao::TNFeInutilizacao(TFiscalNFe &owner)
    : TNFeWebService(owner, stNFeInutilizacao, LayNfeInutilizacao, "ped-inu", "inu") {}

void TNFeInutilizacao::SetJustificativa(const std::string &texto) {
  const std::string j = str::Trim(texto);
  Justificativa.clear();
  if (j.empty())
    FPFiscalNFe.GerarException(
        "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  else if (TamanhoTexto(j) < 15)
    FPFiscalNFe.GerarException(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
        "minimo 15 caracteres");
  else
    Justificativa = j;
}

void TNFeInutilizacao::DefinirURL() {
  if (Modelo != 55 && Modelo != 65)
    throw EFiscalNFeException("Modelo Inválido: " + std::to_string(Modelo));
  const auto &ws = FPFiscalNFe.Configuracoes().WebServices();
  DefinirURLPara(Modelo == 65 ? moNFCe : moNFe, ws.UFCodigo(), ws.Ambiente(), LayNfeInutilizacao);
}

void TNFeInutilizacao::DefinirServicoEAction() {
  if (Versao400())
    DefinirNomesSoap("NFeInutilizacao4", "/nfeInutilizacaoNF");
  else
    DefinirNomesSoap("NfeInutilizacao2", "/nfeInutilizacaoNF2");
}

void TNFeInutilizacao::DefinirDadosMsg() {
  // A refused justification (its error offered to a log handler that kept
  // it from being raised) never leaves as an empty one.
  if (Justificativa.empty())
    throw EFiscalNFeException(
        "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  const auto &cfg = FPFiscalNFe.Configuracoes();
  TinutNFe inut;
  inut.tpAmb = cfg.WebServices().Ambiente();
  inut.cUF = cfg.WebServices().UFCodigo();
  inut.ano = Ano;
  inut.CNPJ = CNPJ;
  inut.modelo = Modelo;
  inut.serie = Serie;
  inut.nNFIni = NumeroInicial;
  inut.nNFFin = NumeroFinal;
  inut.xJust = Justificativa;
  inut.Versao = FVersaoServico;
  inut.Gerador.Opcoes.FormatoAlerta = cfg.Geral().FormatoAlerta();
  inut.Gerador.Opcoes.RetirarAcentos = cfg.Geral().RetirarAcentos();
  inut.Gerador.Opcoes.RetirarEspacos = cfg.Geral().RetirarEspacos();
  // The alerts (a last number below the first...) are the authority's to
  // judge: the request goes as it is.
  inut.GerarXML();
  FID = inut.IDInutilizacao;
  FPrefixoArquivo = str::OnlyNumber(FID);
  AssinarMensagem(inut.Gerador.ArquivoFormatoXML, "inutNFe", "infInut",
                  "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
}

bool TNFeInutilizacao::TratarResposta() {
  RecortarRetWS({"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
  FRet = TRetInutNFe();
  FRet.LerXml(FRetWS);
  FMsg = FRet.xMotivo;
  FXMLProcInutNFe.clear();
  FNomeArquivo.clear();
  // 102 voided; 563 the same range was voided before: the document is kept
  // either way.
  if (FRet.cStat == 102 || FRet.cStat == 563) {
    TArquivosConfNFe &arquivos = FPFiscalNFe.Configuracoes().Arquivos();
    FXMLProcInutNFe = GerarProcInutNFe(FDadosMsg, FRet.XML, FVersaoServico);
    FNomeArquivo =
        PastaComSeparador(arquivos.GetPathInu(CNPJ)) + str::OnlyNumber(FID) + "-procInutNFe.xml";
    if (arquivos.Salvar()) FPFiscalNFe.Gravar(FNomeArquivo, FXMLProcInutNFe);
  }
  return FRet.cStat == 102;
}

std::string TNFeInutilizacao::TextoDoLog() const {
  return "Versão Layout: " + FRet.versao + " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) +
         " \r\nVersão Aplicativo: " + FRet.verAplic +
         " \r\nStatus Código: " + std::to_string(FRet.cStat) +
         " \r\nStatus Descrição: " + FRet.xMotivo + " \r\nUF: " + CUFtoUF(FRet.cUF) +
         " \r\nRecebimento: " + DataHoraLog(FRet.dhRecbto) + " \r\n";
}
