// Protocol consultation: the situation of one note at the authority, and
// bringing the note of the list up to date (its protocol, or its
// cancellation) and the files of its events.
#include <cctype>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

std::string DataHoraLog(TDateTime d) {
  // A zero date is logged as an empty string.
  return d == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

// The name of an event's file comes from its Id, which the authority's
// answer carries: only letters and digits may become a file name.
bool NomeDeArquivoSeguro(const std::string &nome) {
  if (nome.empty()) return false;
  // The cast to unsigned char keeps isalnum defined for bytes above 127. Any such byte, dot, slash
  // or space rejects the name.
  for (unsigned char c : nome)
    if (!std::isalnum(c)) return false;
  return true;
}

// The content of the note's nfeProc element ("" when it has none).
std::string ConteudoNFeProc(const std::string &xml) {
  // The content lies between the '>' that closes the first "<nfeProc" tag and the last
  // "</nfeProc>". For example, `<nfeProc versao="4.00"><NFe/></nfeProc>` yields `<NFe/>`. The fim
  // < abre check covers a closing tag that appears only before the opening one.
  const std::size_t inicio = xml.find("<nfeProc");
  const std::size_t abre = inicio == std::string::npos ? inicio : xml.find('>', inicio);
  const std::size_t fim = abre == std::string::npos ? abre : xml.rfind("</nfeProc>");
  if (fim == std::string::npos || fim < abre) return "";
  return xml.substr(abre + 1, fim - abre - 1);
}

}  // namespace

TNFeConsulta::TNFeConsulta(TFiscalNFe &owner)
    : TNFeWebService(owner, stNFeConsulta, LayNfeConsulta, "ped-sit", "sit") {}

void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FProtocolo.clear();
  FRetNFeDFe.clear();
  FRelatorioEventos.clear();
  FDhRecbto = 0;
  FRet = TRetConsSitNFe();
}

void TNFeConsulta::SetNFeChave(const std::string &chave) {
  const std::string digitos = ApenasNumerosChave(chave);
  // Setting the same digits again does nothing and skips validation. An invalid key throws with
  // the text as given and leaves the previous key in place.
  if (digitos == FNFeChave) return;
  if (!ChaveDeAcessoValida(digitos)) throw EFiscalNFeException("Chave \"" + chave + "\" inválida.");
  FNFeChave = digitos;
}

void TNFeConsulta::DefinirURL() {
  // Digits 20–21 of the 44 give the model and digits 0–1 give the UF code; for example, a key
  // starting with "35" is sent to UF 35. A model other than 55 or 65 falls back to the configured
  // one.
  if (FNFeChave.size() != 44) throw EFiscalNFeException("Chave de acesso não informada");
  const auto &cfg = FPFiscalNFe.Configuracoes();
  const std::string modelo = FNFeChave.substr(20, 2);
  const TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  DefinirURLPara(modelo == "65"   ? moNFCe
                 : modelo == "55" ? moNFe
                                  : cfg.Geral().ModeloDF(),
                 str::StrToIntDef(FNFeChave.substr(0, 2), 0),
                 notas.Count() > 0 ? notas.Items(0).NFe().Ide.tpAmb : cfg.WebServices().Ambiente(),
                 LayNfeConsulta);
  FPrefixoArquivo = FNFeChave;
}

void TNFeConsulta::DefinirServicoEAction() {
  if (Versao400())
    DefinirNomesSoap("NFeConsultaProtocolo4", "/nfeConsultaNF");
  else
    DefinirNomesSoap("NfeConsulta2", "/nfeConsultaNF2");
}

void TNFeConsulta::DefinirDadosMsg() {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  const TNotasFiscais &notas = FPFiscalNFe.NotasFiscais();
  // The environment is chosen the same way as in DefinirURL, so the URL and the message agree.
  FDadosMsg = GerarConsSitNFe(
      notas.Count() > 0 ? notas.Items(0).NFe().Ide.tpAmb : cfg.WebServices().Ambiente(), FNFeChave,
      FVersaoServico);
}

bool TNFeConsulta::TratarResposta() {
  RecortarRetWS({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
  FRet.LerXml(FRetWS);
  FMsg = FRet.xMotivo;

  bool cancelada = false;
  // A retCancNFe answer counts as a cancellation. Below, any cancellation or
  // substitution-cancellation event overrides it, and the last such event in the answer wins.
  if (FRet.retCancNFe.cStat > 0) {
    FProtocolo = FRet.retCancNFe.nProt;
    FDhRecbto = FRet.retCancNFe.dhRecbto;
    cancelada = true;
  }

  if (!FRet.procEventoNFe.empty()) {
    FRelatorioEventos =
        "=====================================================\r\n"
        "================== Eventos da NF-e ==================\r\n"
        "=====================================================\r\n\r\n"
        "Quantidade total de eventos: " +
        std::to_string(FRet.procEventoNFe.size());
    for (const TRetEventoNFe &evento : FRet.procEventoNFe) {
      for (const TRetInfEvento &r : evento.retEvento) {
        FRelatorioEventos += "\r\n\r\nNúmero de sequência: " + std::to_string(r.nSeqEvento) +
                             " \r\nCódigo do evento: " + TpEventoToStr(r.tpEvento) +
                             " \r\nDescrição do evento: " + r.xEvento +
                             " \r\nStatus do evento: " + std::to_string(r.cStat) +
                             " \r\nDescrição do status: " + r.xMotivo +
                             " \r\nProtocolo: " + r.nProt +
                             " \r\nData/Hora do registro: " + DataHoraLog(r.dhRegEvento) + " ";
        if (r.tpEvento == teCancelamento || r.tpEvento == teCancSubst) {
          FProtocolo = r.nProt;
          FDhRecbto = r.dhRegEvento;
          FMsg = r.xMotivo;
          cancelada = true;
        }
      }
    }
  }

  // The authorisation protocol is reported only when no cancellation was found.
  if (!cancelada && !FRet.protNFe.nProt.empty()) {
    FProtocolo = FRet.protNFe.nProt;
    FDhRecbto = FRet.protNFe.dhRecbto;
    FMsg = FRet.protNFe.xMotivo;
  }

  // Only a processed or cancelled status goes on; any other returns false with nothing updated.
  if (!FPFiscalNFe.CstatProcessado(FRet.cStat) && !FPFiscalNFe.CstatCancelada(FRet.cStat))
    return false;

  // With no loaded notes, only the event files are written, and only when extraction and saving
  // are both on. With notes loaded, only the one matching the key is updated, and a missing match
  // still returns true.
  if (FPFiscalNFe.NotasFiscais().Count() == 0) {
    if (FExtrairEventos && FPFiscalNFe.Configuracoes().Arquivos().Salvar()) GravarEventos();
  } else if (NotaFiscal *nota = NotaDaChave(FNFeChave)) {
    AtualizarNota(*nota);
  }
  return true;
}

void TNFeConsulta::AtualizarNota(NotaFiscal &nota) {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  const bool cancelada = FPFiscalNFe.CstatCancelada(FRet.cStat);
  const bool atualizarCancelada = cfg.Geral().AtualizarXMLCancelado();
  // The note is updated when protocol XML came back, unless it is cancelled and cancelled XML is
  // not to be updated. For example, a cancelled note with that option off is skipped, unless the
  // protocol's own status counts as processed, in which case the next line forces the update.
  bool atualizar = !FRet.XMLprotNFe.empty() && !(cancelada && !atualizarCancelada);
  if (FPFiscalNFe.CstatProcessado(FRet.protNFe.cStat)) atualizar = true;

  const std::string &digest = nota.NFe().signature.DigestValue;
  // The digest comparison ignores case and is skipped when either side is empty. A mismatch throws
  // before the note is changed.
  if (cfg.Geral().ValidarDigest() && !FRet.protNFe.digVal.empty() && !digest.empty() &&
      !str::SameText(FRet.protNFe.digVal, digest))
    throw EFiscalNFeException("DigestValue do documento " + nota.NumID() + " não confere.");

  TProcNFe &p = nota.NFe().procNFe;
  // The consultation status is always stored, even when the note's XML is not updated.
  p.cStat = FRet.cStat;
  if (atualizar && cancelada && atualizarCancelada) {
    // The note's file records the cancellation's protocol in place of the
    // authorisation's.
    p.tpAmb = FRet.tpAmb;
    p.verAplic = FRet.verAplic;
    p.chNFe = FRet.chNfe;
    p.dhRecbto = FDhRecbto;
    p.nProt = FProtocolo;
    p.digVal = FRet.protNFe.digVal;
    p.cStat = FRet.cStat;
    p.xMotivo = FRet.xMotivo;
    p.Versao = FRet.protNFe.Versao;
    // The note's XML is regenerated from its fields instead of being wrapped with protocol XML.
    nota.GerarXML();
  } else if (atualizar) {
    // An empty protocol version falls back to the service version. If the nfeProc cannot be built,
    // the note keeps its current XML.
    const std::string versao = FRet.protNFe.Versao.empty() ? FVersaoServico : FRet.protNFe.Versao;
    p = FRet.protNFe;
    p.Versao = versao;
    const std::string proc = GerarNFeProc(nota.XMLOriginal(), FRet.XMLprotNFe, versao);
    if (!proc.empty()) nota.SetXMLOriginal(proc);
  }

  if (!FRet.XMLprocEventoNFe.empty()) {
    std::string eventos;
    for (const std::string &e : FRet.XMLprocEventoNFe) eventos += e;
    // The NFeDFe bundle holds the note's nfeProc content (empty when the note is not wrapped)
    // followed by every event XML in the order received.
    FRetNFeDFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" +
                 FRet.versao + "\">" + ConteudoNFeProc(nota.XMLOriginal()) +
                 "</procNFe><procEventoNFe versao=\"" + FRet.versao + "\">" + eventos +
                 "</procEventoNFe></NFeDFe>";
  }

  // Files are written only when saving is on and the note was updated. The folder date is the
  // emission date or the current time, as configured.
  if (!cfg.Arquivos().Salvar() || !atualizar) return;
  TArquivosConfNFe &arquivos = FPFiscalNFe.Configuracoes().Arquivos();
  const TNFe &n = nota.NFe();
  const std::string pasta = arquivos.GetPathNFe(arquivos.EmissaoPathNFe() ? n.Ide.dEmi : Now(),
                                                n.Emit.CNPJCPF, n.Emit.IE, n.Ide.modelo);
  if (!FRetNFeDFe.empty())
    FPFiscalNFe.Gravar(PastaComSeparador(pasta) + FNFeChave + "-NFeDFe.xml", FRetNFeDFe);
  GravarNotaProcessada(FPFiscalNFe, nota);
  if (FExtrairEventos) GravarEventos();
}

void TNFeConsulta::GravarEventos() const {
  TArquivosConfNFe &arquivos = FPFiscalNFe.Configuracoes().Arquivos();
  for (std::size_t i = 0; i < FRet.procEventoNFe.size(); ++i) {
    const TInfEvento &inf = FRet.procEventoNFe[i].InfEvento;
    // The first two characters of the Id are dropped before it is used as the name. A name that is
    // too short or unsafe becomes a timestamp instead.
    std::string nome = inf.id.size() > 2 ? inf.id.substr(2) : "";
    if (!NomeDeArquivoSeguro(nome)) nome = FormatDateTime("yyyymmddhhnnss", Now());
    const std::string pasta = arquivos.GetPathEvento(inf.tpEvento, inf.CNPJ);
    // XMLprocEventoNFe is indexed in step with procEventoNFe, so the two lists are expected to
    // line up.
    FPFiscalNFe.Gravar(PastaComSeparador(pasta) + nome + "-procEventoNFe.xml",
                       FRet.XMLprocEventoNFe[i]);
  }
}

std::string TNFeConsulta::TextoDoLog() const {
  return "Versão Layout: " + FRet.versao + " \r\nIdentificador: " + FNFeChave +
         " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) + " \r\nVersão Aplicativo: " + FRet.verAplic +
         " \r\nStatus Código: " + std::to_string(FRet.cStat) +
         " \r\nStatus Descrição: " + FRet.xMotivo + " \r\nUF: " + CUFtoUF(FRet.cUF) +
         " \r\nChave Acesso: " + FNFeChave + " \r\nRecebimento: " + DataHoraLog(FDhRecbto) +
         " \r\nProtocolo: " + FProtocolo + " \r\nDigest Value: " + FRet.protNFe.digVal + " \r\n" +
         FRelatorioEventos;
}
