// Event submission: envEvento with one signed evento per event, checked
// against the event schemas before it leaves, and the procEventoNFe of every
// event the authority registered.
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/NFeWComum.h"

namespace {

std::string DataHoraLog(TDateTime d) {
  // A zero date is logged as an empty string.
  return d == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", d);
}

// The model of a key ("55", "65"), else the configured one.
TpcnModeloDF ModeloDaChave(const std::string &chave, TpcnModeloDF padrao) {
  // A key of any length other than 44 falls back to the default model.
  const std::string modelo = chave.size() == 44 ? chave.substr(20, 2) : "";
  return modelo == "65" ? moNFCe : modelo == "55" ? moNFe : padrao;
}

// The event types the issuer's own authority receives; the others go to the
// national environment.
bool EventoDaAutorizadora(TpcnTpEvento tipo) {
  switch (tipo) {
    case teCCe:
    case teCancelamento:
    case tePedProrrog1:
    case tePedProrrog2:
    case teCanPedProrrog1:
    case teCanPedProrrog2:
    case teCancSubst:
      return true;
    default:
      return false;
  }
}

// 135 registered and linked to the note, 136 registered but not linked, 155
// cancellation registered out of time.
bool EventoRegistrado(int cStat) {
  return cStat == 135 || cStat == 136 || cStat == 155;
}

// The evento elements of a generated envEvento, each with its end tag.
std::vector<std::string> SepararEventos(const std::string &xml) {
  std::vector<std::string> r;
  // The trailing space keeps tags that merely begin with "evento" from matching. Each piece runs
  // through "</evento>" inclusive, which is 9 characters, and an opening tag with no closing tag
  // ends the scan.
  for (std::size_t p = xml.find("<evento "); p != std::string::npos; p = xml.find("<evento ", p)) {
    const std::size_t fim = xml.find("</evento>", p);
    if (fim == std::string::npos) break;
    r.push_back(xml.substr(p, fim + 9 - p));
    p = fim + 9;
  }
  return r;
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TFiscalNFe &owner, TEventoNFe &lote)
    : TNFeWebService(owner, stNFeEvento, LayNFeEvento, "ped-eve", "eve"), FLote(lote) {}

void TNFeEnvEvento::DefinirURL() {
  // Only the first event decides the endpoint, so all events in a batch go to the same service.
  if (FLote.Evento.Count() == 0)
    throw EFiscalNFeException("ERRO: Nenhum Evento adicionado ao Lote");
  const auto &cfg = FPFiscalNFe.Configuracoes();
  const TInfEvento &inf = FLote.Evento[0].InfEvento;
  const std::string chave = ApenasNumerosChave(inf.chNFe);
  const TpcnModeloDF modelo = ModeloDaChave(chave, cfg.Geral().ModeloDF());
  // When the key has fewer than two digits, the empty or short prefix makes StrToIntDef fall back
  // to the configured UF.
  const int cUF = str::StrToIntDef(chave.substr(0, 2), cfg.WebServices().UFCodigo());
  TLayOut layout = LayNFeEvento;
  // EPEC for NFC-e from UF 35 has its own layout. Event types that the issuer's authority does not
  // receive go to the national layout.
  if (inf.tpEvento == teEPECNFe && cUF == 35 && modelo == moNFCe)
    layout = LayNFCeEPEC;
  else if (!EventoDaAutorizadora(inf.tpEvento))
    layout = LayNFeEventoAN;
  DefinirURLPara(modelo, cUF, inf.tpAmb, layout);
  FPrefixoArquivo = std::to_string(FidLote);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  if (Versao400())
    DefinirNomesSoap("NFeRecepcaoEvento4", "/nfeRecepcaoEvento");
  else
    DefinirNomesSoap("RecepcaoEvento", "/nfeRecepcaoEvento");
}

void TNFeEnvEvento::DefinirDadosMsg() {
  const auto &cfg = FPFiscalNFe.Configuracoes();
  // A copy of the batch is generated, so the caller's events keep their own cOrgao and
  // environment. A missing cOrgao is taken from the key's UF, and every event is set to FAmbiente.
  TEventoNFe lote;
  lote.idLote = FidLote;
  lote.Versao = FVersaoServico;
  TGeradorOpcoes &opcoes = lote.Gerador.Opcoes;
  opcoes.FormatoAlerta = cfg.Geral().FormatoAlerta();
  opcoes.RetirarAcentos = cfg.Geral().RetirarAcentos();
  opcoes.RetirarEspacos = cfg.Geral().RetirarEspacos();
  bool semSchema = false;
  for (const TInfEventoCollectionItem &item : FLote.Evento) {
    TInfEvento &inf = lote.Evento.New().InfEvento;
    inf = item.InfEvento;
    if (inf.cOrgao == 0)
      inf.cOrgao = str::StrToIntDef(ApenasNumerosChave(inf.chNFe).substr(0, 2), 0);
    inf.tpAmb = FAmbiente;
    // A single "ator interessado" event turns off accent removal for the whole batch.
    if (inf.tpEvento == teAtorInteressadoNFe) opcoes.RetirarAcentos = false;
    // A missing event schema is only noted here; it makes the send fail after envelope validation.
    semSchema = semSchema || SchemaDoEvento(inf.tpEvento).empty();
  }
  lote.GerarXML();

  // Each evento is signed on its own; the batch around them is not.
  const std::string &gerado = lote.Gerador.ArquivoFormatoXML;
  // The header is everything before the first evento element. If there is none, find returns npos
  // and the header is the whole text.
  const std::string cabecalho = gerado.substr(0, gerado.find("<evento "));
  FEventosAssinados.clear();
  for (const std::string &evento : SepararEventos(gerado)) {
    // Each signed evento is read back from FDadosMsg right after AssinarMensagem, before the next
    // call replaces it.
    AssinarMensagem(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    FEventosAssinados.push_back(FDadosMsg);
  }
  std::string mensagem = cabecalho;
  for (const std::string &e : FEventosAssinados) mensagem += e;
  mensagem += "</envEvento>";
  FDadosMsg = std::move(mensagem);

  TDFeSSL &ssl = SSL();
  std::string erro;
  const std::string schemaLote = FPFiscalNFe.GerarNomeArqSchema(FPLayout, FVersaoServicoNum);
  // Without a schema name, validation is not attempted and counts as failed. An error text from
  // Validar takes precedence over the default messages.
  const bool valida = !schemaLote.empty() && ssl.Validar(FDadosMsg, schemaLote, erro);
  if (!valida || semSchema) {
    if (erro.empty())
      erro = schemaLote.empty() ? "Arquivo de Schema não especificado"
                                : "Schema do Evento não foi definido";
    throw EFiscalNFeException("Falha na validação da Mensagem do Evento: " + erro);
  }

  // What the envelope schema leaves open (detEvento) is checked against each
  // event type's own schema.
  for (int i = 0; i < lote.Evento.Count(); ++i) {
    // Each event's detEvento is wrapped with the namespace and checked against
    // "<name>_v<version>.xsd", where EPEC names get "NFCe" or "NFe" appended from the key's model.
    // Any exception is rethrown with the common prefix.
    const TInfEvento &inf = lote.Evento[i].InfEvento;
    std::string nome = SchemaDoEvento(inf.tpEvento);
    if (inf.tpEvento == teEPECNFe)
      nome += ModeloDaChave(ApenasNumerosChave(inf.chNFe), moNFe) == moNFCe ? "NFCe" : "NFe";
    const std::string det = "<detEvento versao=\"" + FVersaoServico + "\" xmlns=\"" +
                            std::string(nfew::NamespaceNFe) + "\">" + lote.ConteudoDetEvento(i) +
                            "</detEvento>";
    try {
      if (!ssl.Validar(det, cfg.Arquivos().PathSchemas() + nome + "_v" + FVersaoServico + ".xsd",
                       erro))
        throw EFiscalNFeException(erro);
    } catch (const std::exception &e) {
      throw EFiscalNFeException(std::string("Falha na validação dos dados do Evento: ") + e.what());
    }
    // The id generated for the copy is stored back in the caller's event.
    FLote.Evento[i].InfEvento.id = inf.id;
  }
}

bool TNFeEnvEvento::TratarResposta() {
  RecortarRetWS({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
  FRet = TRetEventoNFe();
  FRet.LerXml(FRetWS);
  FMsg = FRet.xMotivo;
  // Only cStat 128 (batch processed) goes on to match the events.
  if (FRet.cStat != 128) return false;

  TArquivosConfNFe &arquivos = FPFiscalNFe.Configuracoes().Arquivos();
  for (int i = 0; i < FLote.Evento.Count(); ++i) {
    TInfEventoCollectionItem &item = FLote.Evento[i];
    item.RetInfEvento = TRetInfEvento();
    item.XML.clear();
    const std::string chave = ApenasNumerosChave(item.InfEvento.chNFe);
    TRetInfEvento *resultado = nullptr;
    // Results are matched to events by key digits alone, taking the first result with that key.
    for (TRetInfEvento &r : FRet.retEvento)
      if (ApenasNumerosChave(r.chNFe) == chave) {
        resultado = &r;
        break;
      }
    if (!resultado) continue;
    // The result's XML is taken out of both the answer and the event's copy. Only registered
    // events get an XML back, and that XML is the procEventoNFe.
    const std::string xmlResultado = resultado->XML;
    item.RetInfEvento = *resultado;
    item.RetInfEvento.XML.clear();
    resultado->XML.clear();
    // The signed evento at index i is paired with the caller's event i, which relies on the
    // generated batch keeping the caller's order.
    if (!EventoRegistrado(resultado->cStat) || i >= static_cast<int>(FEventosAssinados.size()))
      continue;

    const std::string proc = "<procEventoNFe versao=\"" + FVersaoServico + "\" xmlns=\"" +
                             std::string(nfew::NamespaceNFe) + "\">" + FEventosAssinados[i] +
                             "<retEvento versao=\"" + FVersaoServico + "\">" + xmlResultado +
                             "</retEvento></procEventoNFe>";
    if (arquivos.Salvar()) {
      const std::string pasta = arquivos.GetPathEvento(item.InfEvento.tpEvento, item.InfEvento.CNPJ,
                                                       item.InfEvento.detEvento.IE);
      const std::string nome =
          PastaComSeparador(pasta) + str::OnlyNumber(item.InfEvento.id) + "-procEventoNFe.xml";
      FPFiscalNFe.Gravar(nome, proc);
      resultado->NomeArquivo = item.RetInfEvento.NomeArquivo = nome;
    }
    resultado->XML = item.RetInfEvento.XML = item.XML = proc;
  }
  return true;
}

std::string TNFeEnvEvento::TextoDoLog() const {
  std::string t = "Versão Layout: " + FRet.versao + " \r\nAmbiente: " + EnumToStr(FRet.tpAmb) +
                  " \r\nVersão Aplicativo: " + FRet.verAplic +
                  " \r\nStatus Código: " + std::to_string(FRet.cStat) +
                  " \r\nStatus Descrição: " + FRet.xMotivo + " \r\n";
  if (!FRet.retEvento.empty())
    t += "Recebimento: " + DataHoraLog(FRet.retEvento.front().dhRegEvento) + " \r\n";
  return t;
}
