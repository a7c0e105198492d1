// Authorisation: the batch send (synchronous or with a receipt), the receipt
// polling, and attaching protocols to the notes.
#include <algorithm>
#include <filesystem>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"

namespace {

// A zero date counts as unset and logs as an empty string; any other value is written as
// day/month/year with the time.
std::string DataHoraLog(TDateTime d) {
  return d == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

}  // namespace

// --- attaching a protocol ----------------------------------------------------------------

void AnexarProtocolo(TFiscalNFe &nfe, NotaFiscal &nota, const TProcNFe &protocolo,
                     const std::string &xmlProt, const std::string &versao) {
  // The protocol replaces the note's procNFe but keeps the version passed in. The note's XML
  // becomes an nfeProc that wraps the note with the protocol XML. If GerarNFeProc returns an empty
  // string, the note's XML stays as it was and nothing is saved, although procNFe has already been
  // overwritten.
  TProcNFe &p = nota.NFe().procNFe;
  // The signed XML is used when the note has one; otherwise the original XML is used.
  const std::string xmlNFe = nota.TemXMLAssinado() ? nota.XMLAssinado() : nota.XMLOriginal();
  p = protocolo;
  p.Versao = versao;
  const std::string proc = GerarNFeProc(xmlNFe, xmlProt, versao);
  if (proc.empty()) return;
  nota.SetXMLOriginal(proc);
  GravarNotaProcessada(nfe, nota);
}

// Nothing is written when saving is off. Nothing is written either when only processed notes are
// kept and this note is not processed. A file that already exists at the note's current name is
// rewritten, and the computed full name is also written when it differs, so the same XML can end
// up in two files.
void GravarNotaProcessada(TFiscalNFe &nfe, NotaFiscal &nota) {
  const TArquivosConfNFe &arquivos = nfe.Configuracoes().Arquivos();
  if (!arquivos.Salvar() || (arquivos.SalvarApenasNFeProcessadas() && !nota.Processada())) return;
  // The error_code overload makes a filesystem error count as "does not exist" instead of
  // throwing.
  std::error_code ec;
  if (!nota.NomeArq().empty() && std::filesystem::exists(nota.NomeArq(), ec))
    nfe.Gravar(nota.NomeArq(), nota.XMLOriginal());
  const std::string nome = nota.CalcularNomeArquivoCompleto();
  if (nome != nota.NomeArq()) nfe.Gravar(nome, nota.XMLOriginal());
}

// --- what a batch is sent with -----------------------------------------------------------

TNFeWebService::TDadosLote TNFeWebService::DadosDoLote() const {
  // The values start from the configuration, and every note is checked against the configured
  // environment before anything else. When the list is not empty, the first note's model, UF,
  // environment and layout version replace the configured ones. With an empty list, the
  // configuration stands.
  const auto &cfg = FPFiscalNFe.Configuracoes();
  const TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  TDadosLote d;
  d.Modelo = cfg.Geral().ModeloDF();
  d.cUF = cfg.WebServices().UFCodigo();
  d.Ambiente = cfg.WebServices().Ambiente();
  d.Versao = VersaoDFToDbl(cfg.Geral().VersaoDF());
  // One note whose tpAmb differs from the configured environment rejects the whole batch.
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NFe().Ide.tpAmb != cfg.WebServices().Ambiente())
      throw EFiscalNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
          "(Configuracoes.WebServices.Ambiente)");
  if (notas.Count() > 0) {
    const TNFe &n = notas.Items(0).NFe();
    // Only model 65 maps to moNFCe; 55 and any other value map to moNFe.
    d.Modelo = n.Ide.modelo == 65 ? moNFCe : moNFe;
    d.cUF = n.Ide.cUF;
    d.Ambiente = n.Ide.tpAmb;
    d.Versao = n.infNFe.Versao();
  }
  return d;
}

TLayOut TNFeWebService::LayoutDoLote(const TDadosLote &lote, bool retorno) const {
  bool ok = false;
  // The success flag of DblToVersaoDF is ignored. EhAutorizacao chooses between the autorização
  // layouts and the older recepção ones, and retorno picks the receipt-consultation member of each
  // pair.
  const bool autorizacao =
      FPFiscalNFe.EhAutorizacao(DblToVersaoDF(ok, lote.Versao), lote.Modelo, lote.cUF);
  if (retorno) return autorizacao ? LayNfeRetAutorizacao : LayNfeRetRecepcao;
  return autorizacao ? LayNfeAutorizacao : LayNfeRecepcao;
}

// --- TNFeRecepcao ------------------------------------------------------------------------

TNFeRecepcao::TNFeRecepcao(TFiscalNFe &owner)
    : TNFeWebService(owner, stNFeRecepcao, LayNfeAutorizacao, "env-lot", "rec") {}

void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  // TratarResposta switches the response suffix to "pro-lot" or "pro-rec" in synchronous mode, so
  // it is put back here for the next send.
  FArqResp = "rec";
  FRet = TRetornoNFe();
  FRecibo.clear();
  FProtocolo.clear();
  FTMed = 0;
  FRetEnvNFe = TretEnvNFe();
  FRetConsSitNFe = TRetConsSitNFe();
}

std::string TNFeRecepcao::Recibo() const {
  return str::Trim(FRecibo);
}

// The batch data is cached in FDadosLote, which DefinirServicoEAction and TratarResposta read, so
// this has to run before them on every send.
void TNFeRecepcao::DefinirURL() {
  FDadosLote = DadosDoLote();
  DefinirURLPara(FDadosLote.Modelo, FDadosLote.cUF, FDadosLote.Ambiente,
                 LayoutDoLote(FDadosLote, false), FDadosLote.Versao);
}

void TNFeRecepcao::DefinirServicoEAction() {
  // With the recepção layout the service is NfeRecepcao2. Otherwise, version 4 or higher uses
  // NFeAutorizacao4, and lower versions use NfeAutorizacao with an empty action.
  if (FPLayout == LayNfeRecepcao)
    DefinirNomesSoap("NfeRecepcao2", "/nfeRecepcaoLote2");
  else if (FDadosLote.Versao >= 4)
    DefinirNomesSoap("NFeAutorizacao4", "/nfeAutorizacaoLote");
  else
    DefinirNomesSoap("NfeAutorizacao", "");
}

void TNFeRecepcao::DefinirDadosMsg() {
  // A zipped send is refused before any message is built.
  if (FZipado)
    throw EFiscalNFeException("O envio compactado (Zipado) não é oferecido por este sistema");
  TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  std::vector<std::string> assinadas;
  // The signed XML of each note goes into the batch in list order.
  for (int i = 0; i < notas.Count(); ++i) assinadas.push_back(notas.Items(i).XMLAssinado());
  FDadosMsg = GerarEnviNFe(FLote, FSincrono, FVersaoServico, assinadas);
  // The limit is 512000 bytes, that is 500 × 1024. The reported size is truncated to whole Kbytes:
  // for example, 600000 bytes is reported as 585.
  if (FDadosMsg.size() > 512000)
    throw EFiscalNFeException("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                              std::to_string(FDadosMsg.size() / 1024) + " Kbytes");
  FPrefixoArquivo = FLote;
}

bool TNFeRecepcao::TratarResposta() {
  // These are the result element names the answer may be wrapped in, covering the autorização,
  // zipped and recepção services.
  RecortarRetWS({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult",
                 "nfeResultMsg", "nfeResultMsgZip", "nfeRecepcaoLote2Result"});
  // Asynchronous sends, and model-55 batches below version 3.10, are read as a retEnviNFe receipt.
  // Success there means only cStat 103 (batch received), and the receipt number and average time
  // are kept for polling.
  if (!FSincrono || (FDadosLote.Modelo == moNFe && FDadosLote.Versao < 3.10)) {
    FRetEnvNFe.LerXml(FRetWS);
    const TretEnvNFe &r = FRetEnvNFe;
    FRet = r;
    FTMed = r.tMed;
    FRecibo = r.nRec;
    FMsg = r.xMotivo;
    return r.cStat == 103;
  }

  // A synchronous answer carries the note's protocol directly. Its cStat and xMotivo, when
  // present, replace the batch's in FRet, so FRet then reports the note's outcome rather than the
  // batch's.
  FRetConsSitNFe.LerXml(FRetWS);
  const TRetConsSitNFe &r = FRetConsSitNFe;
  FRet = r;
  FRecibo = r.nRec;
  if (r.protNFe.cStat > 0) FRet.cStat = r.protNFe.cStat;
  if (!r.protNFe.xMotivo.empty()) FRet.xMotivo = r.protNFe.xMotivo;
  FMsg = FRet.xMotivo;
  // Without a receipt number, the files are named by the batch number with "pro-lot"; with one, by
  // the receipt with "pro-rec".
  FArqResp = Recibo().empty() ? "pro-lot" : "pro-rec";
  FPrefixoArquivo = Recibo().empty() ? FLote : Recibo();

  // Authorisation needs batch status 104 and a protocol status that CstatConfirmada accepts. The
  // protocol is attached only to the note with the same key; if no note has that key, nothing is
  // attached but the result is still true.
  const bool autorizada = r.cStat == 104 && FPFiscalNFe.CstatConfirmada(r.protNFe.cStat);
  if (autorizada) {
    FProtocolo = r.protNFe.nProt;
    if (NotaFiscal *nota = NotaDaChave(r.protNFe.chNFe))
      AnexarProtocolo(FPFiscalNFe, *nota, r.protNFe, r.XMLprotNFe, FVersaoServico);
  }
  // 103: the authority took the batch for later processing; the receipt is
  // polled by the caller.
  return autorizada || r.cStat == 103;
}

std::string TNFeRecepcao::TextoDoLog() const {
  std::string t = "Versão Layout: " + FRet.versao + " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) +
                  " \r\nVersão Aplicativo: " + FRet.verAplic +
                  " \r\nStatus Código: " + std::to_string(FRet.cStat) +
                  " \r\nStatus Descrição: " + FRet.xMotivo + " \r\nUF: " + CUFtoUF(FRet.cUF) +
                  " \r\n";
  // Synchronous logs show the protocol's key; asynchronous logs show the receipt and the average
  // time instead.
  if (FSincrono)
    return t + "dhRecbto: " + DataHoraLog(FRet.dhRecbto) +
           " \r\nchNFe: " + FRetConsSitNFe.protNFe.chNFe + " \r\n";
  return t + "Recibo: " + Recibo() + " \r\nRecebimento: " + DataHoraLog(FRet.dhRecbto) +
         " \r\nTempo Médio: " + std::to_string(FTMed) + " \r\n";
}

// --- receipt consultation ----------------------------------------------------------------

TNFeConsultaRecibo::TNFeConsultaRecibo(TFiscalNFe &owner, TStatusFiscalNFe status)
    : TNFeWebService(owner, status, LayNfeRetAutorizacao, "ped-rec", "pro-rec") {}

void TNFeConsultaRecibo::SetRecibo(const std::string &recibo) {
  // The trimmed receipt is used both in the request and as the file prefix.
  FRecibo = str::Trim(recibo);
}

void TNFeConsultaRecibo::DefinirURL() {
  // DadosDoLote is computed afresh here, so the values come from whatever notes are loaded at the
  // time of the call.
  const TDadosLote lote = DadosDoLote();
  DefinirURLPara(lote.Modelo, lote.cUF, lote.Ambiente, LayoutDoLote(lote, true), lote.Versao);
}

void TNFeConsultaRecibo::DefinirServicoEAction() {
  if (FPLayout == LayNfeRetRecepcao)
    DefinirNomesSoap("NfeRetRecepcao2", "/nfeRetRecepcao2");
  else if (DadosDoLote().Versao >= 4)
    DefinirNomesSoap("NFeRetAutorizacao4", "/nfeRetAutorizacaoLote");
  else
    DefinirNomesSoap("NfeRetAutorizacao", "");
}

void TNFeConsultaRecibo::DefinirDadosMsg() {
  // The environment comes from the first loaded note, or from the configuration when the list is
  // empty.
  FDadosMsg = GerarConsReciNFe(DadosDoLote().Ambiente, FRecibo, FVersaoServico);
  FPrefixoArquivo = FRecibo;
}

bool TNFeConsultaRecibo::TratarResposta() {
  RecortarRetWS({"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg",
                 "nfeRetRecepcao2Result"});
  // FRet is reset before reading, so nothing from an earlier poll survives. Success is measured
  // against FCStatSucesso, which a subclass may set.
  FRet = TRetConsReciDFe();
  FRet.LerXml(FRetWS);
  FMsg = FRet.xMotivo;
  return FRet.cStat == FCStatSucesso;
}

std::string TNFeConsultaRecibo::TextoDoLog() const {
  return "Versão Layout: " + FRet.versao + " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) +
         " \r\nVersão Aplicativo: " + FRet.verAplic + " \r\nRecibo: " + FRet.nRec +
         " \r\nStatus Código: " + std::to_string(FRet.cStat) +
         " \r\nStatus Descrição: " + FRet.xMotivo + " \r\nUF: " + CUFtoUF(FRet.cUF) +
         " \r\ncMsg: " + std::to_string(FRet.cMsg) + " \r\nxMsg: " + FRet.xMsg + " \r\n";
}

// --- TNFeRetRecepcao ---------------------------------------------------------------------

TNFeRetRecepcao::TNFeRetRecepcao(TFiscalNFe &owner) : TNFeConsultaRecibo(owner, stNFeRetRecepcao) {
  // Each poll succeeds while the batch is still being processed.
  FCStatSucesso = 105;
}

void TNFeRetRecepcao::Clear() {
  // Before the last answer is dropped, each note named in its protocols has its procNFe reset,
  // keeping only the version. This loop therefore has to run before FRet is cleared.
  for (const TProtDFe &prot : FRet.ProtDFe) {
    if (NotaFiscal *nota = NotaDaChave(prot.chNFe)) {
      TProcNFe &p = nota->NFe().procNFe;
      const std::string versao = p.Versao;
      p = TProcNFe();
      p.Versao = versao;
    }
  }
  FRet = TRetConsReciDFe();
  FProtocolo.clear();
  FChaveNFe.clear();
  TNFeConsultaRecibo::Clear();
}

bool TNFeRetRecepcao::Executar() {
  // The guard's destructor puts the component back to idle on every exit, including an exception.
  struct TVoltarAoOcio {
    TFiscalNFe &nfe;
    ~TVoltarAoOcio() { nfe.SetStatus(stIdle); }
  } ocio{FPFiscalNFe};
  FPFiscalNFe.SetStatus(stNFeRetRecepcao);

  const TWebServicesConf &ws = FPFiscalNFe.Configuracoes().WebServices();
  TWebServices &servicos = FPFiscalNFe.WebServices();
  // The first poll waits for the configured delay. The retry interval is never below 1000, and a
  // negative attempt count is treated as zero.
  servicos.Esperar(ws.AguardarConsultaRet());
  const std::uint32_t intervalo = std::max<std::uint32_t>(ws.IntervaloTentativas(), 1000);
  const int tentativas = std::max(ws.Tentativas(), 0);

  // The first call is followed by at most `tentativas` retries while the base Executar returns
  // true. For example, with `tentativas` = 3 there are at most four calls.
  bool emProcessamento = TNFeWebService::Executar();
  for (int feitas = 0; emProcessamento && feitas < tentativas; ++feitas) {
    servicos.Esperar(intervalo);
    emProcessamento = TNFeWebService::Executar();
  }
  // The result is true only when the last answer has cStat 104 and at least one loaded note ends
  // up confirmed.
  return FRet.cStat == 104 && AnexarProtocolos();
}

bool TNFeRetRecepcao::AnexarProtocolos() {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  // The first protocol's reason becomes the message shown for the whole batch.
  if (!FRet.ProtDFe.empty()) FRet.xMotivo = FRet.ProtDFe.front().xMotivo;
  FMsg = FRet.xMotivo;

  for (const TProtDFe &prot : FRet.ProtDFe) {
    NotaFiscal *nota = NotaDaChave(prot.chNFe);
    if (!nota) continue;
    // The digest is checked only when validation is on and the protocol carries one. A mismatch
    // throws, so protocols after that one are not attached.
    if (cfg.Geral().ValidarDigest() && !prot.digVal.empty() &&
        prot.digVal != nota->NFe().signature.DigestValue)
      throw EFiscalNFeException("DigestValue do documento " + nota->NumID() + " não confere.");
    // Confirmed protocols are wrapped into the note's nfeProc and saved. Any other protocol is
    // only recorded in procNFe and leaves the note's XML untouched.
    if (FPFiscalNFe.CstatConfirmada(prot.cStat))
      AnexarProtocolo(FPFiscalNFe, *nota, prot, prot.XMLprotDFe, FVersaoServico);
    else
      nota->NFe().procNFe = prot;
  }

  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  // Every loaded note is checked, not just those in the answer. Each unconfirmed note adds a line
  // of the form "nNF->cStat-Msg", for example "12->204-<message>".
  for (int i = 0; i < notas.Count(); ++i) {
    const NotaFiscal &nota = notas.Items(i);
    if (nota.Confirmada()) {
      algumaConfirmada = true;
    } else {
      naoConfirmadas += std::to_string(nota.NFe().Ide.nNF) + "->" + std::to_string(nota.cStat()) +
                        "-" + nota.Msg() + "\r\n";
    }
  }
  if (!naoConfirmadas.empty()) FMsg += "\r\nNota(s) não confirmadas:\r\n" + naoConfirmadas;

  if (!FRet.ProtDFe.empty()) {
    const TProtDFe &primeiro = FRet.ProtDFe.front();
    // The key, protocol and status reported are the first protocol's, even when the answer holds
    // several.
    FChaveNFe = primeiro.chNFe;
    FProtocolo = primeiro.nProt;
    FRet.cStat = primeiro.cStat;
  }
  return algumaConfirmada;
}

// --- TNFeRecibo --------------------------------------------------------------------------

TNFeRecibo::TNFeRecibo(TFiscalNFe &owner) : TNFeConsultaRecibo(owner, stNFeRecibo) {}
