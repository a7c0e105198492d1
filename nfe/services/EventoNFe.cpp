#include "nfe/services/EventoNFe.h"

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/RespostaXml.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/NFeWComum.h"
#include "nfe/xml/Signature.h"

namespace {

// The condition of use of the correction letter, as the NF-e standard fixes it.
constexpr const char *CondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 "
    "de dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de "
    "documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
    "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
    "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
    "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

struct TTipoEvento {
  TpcnTpEvento Tipo;
  const char *Descricao;
  const char *Schema;
};
constexpr TTipoEvento TiposEvento[] = {
    {teCCe, "Carta de Correcao", "e110110"},
    {teCancelamento, "Cancelamento", "e110111"},
    {teManifDestConfirmacao, "Confirmacao da Operacao", "e210200"},
    {teManifDestCiencia, "Ciencia da Operacao", "e210210"},
    {teManifDestDesconhecimento, "Desconhecimento da Operacao", "e210220"},
    {teManifDestOperNaoRealizada, "Operacao nao Realizada", "e210240"},
    {teEPECNFe, "EPEC", "e110140"},
    {tePedProrrog1, "Pedido de Prorrogacao", "e111500"},
    {tePedProrrog2, "Pedido de Prorrogacao", "e111501"},
    {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", "e111502"},
    {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", "e111503"},
    {teCancSubst, "Cancelamento por substituicao", "e110112"},
    {teComprEntregaNFe, "Comprovante de Entrega da NF-e", "e110130"},
    {teCancComprEntregaNFe, "Cancelamento Comprovante de Entrega da NF-e", "e110131"},
    {teAtorInteressadoNFe, "Ator interessado na NF-e", "e110150"},
};

const TTipoEvento *DadosDoTipo(TpcnTpEvento tipo) {
  for (const TTipoEvento &t : TiposEvento)
    if (t.Tipo == tipo) return &t;
  return nullptr;
}

std::string DoisDigitos(int n) {
  return InteiroComZeros(n, 2);
}

// The author of an event: the CNPJ given, else the issuer part of the key;
// for the series 910-969 (notes of individuals with a CNPJ-shaped slot) the
// CPF in its last 11 characters, except for a recipient's manifestation.
std::string AutorDoEvento(const TInfEvento &inf, const std::string &chave) {
  std::string autor = ApenasNumerosDocumento(inf.CNPJ);
  if (autor.empty() && chave.size() == 44) autor = chave.substr(6, 14);
  if (autor.size() == 14 && chave.size() == 44 && !EhManifestacaoDestinatario(inf.tpEvento)) {
    const int serie = str::StrToIntDef(chave.substr(22, 3), 0);
    if (serie >= 910 && serie <= 969) autor = autor.substr(3, 11);
  }
  return autor;
}

}  // namespace

std::string SchemaDoEvento(TpcnTpEvento tipo) {
  const TTipoEvento *t = DadosDoTipo(tipo);
  return t ? t->Schema : "";
}

bool EhManifestacaoDestinatario(TpcnTpEvento tipo) {
  return tipo == teManifDestConfirmacao || tipo == teManifDestCiencia ||
         tipo == teManifDestDesconhecimento || tipo == teManifDestOperNaoRealizada;
}

std::string TInfEvento::DescEvento() const {
  const TTipoEvento *t = DadosDoTipo(tpEvento);
  return t ? t->Descricao : "";
}

std::string TInfEvento::TipoEvento() const {
  return TpEventoToStr(tpEvento);
}

// --- writing -------------------------------------------------------------------------

bool TEventoNFe::GerarXML() {
  TGerador &g = Gerador;
  g.ArquivoFormatoXML.clear();
  g.ListaDeAlertas.clear();
  FDetEventos.clear();
  const std::string versao = "versao=\"" + Versao + "\"";
  const std::string ns = "xmlns=\"" + std::string(nfew::NamespaceNFe) + "\"";

  g.wGrupo("envEvento " + ns + " " + versao);
  g.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Identificador do lote");
  for (auto &item : Evento) {
    TInfEvento &inf = item.InfEvento;
    const std::string chave = ApenasNumerosChave(inf.chNFe);
    inf.id = "ID" + inf.TipoEvento() + chave + DoisDigitos(inf.nSeqEvento);
    if (inf.id.size() != 54) g.wAlerta("HP07", "Id", "Identificador", "ID de Evento inválido");

    g.wGrupo("evento " + ns + " " + versao);
    g.wGrupo("infEvento Id=\"" + inf.id + "\"");
    g.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, inf.cOrgao, "Código do órgão de recepção do evento");
    g.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, EnumToStr(inf.tpAmb), "Identificação do Ambiente");
    const std::string autor = AutorDoEvento(inf, chave);
    if (autor.size() == 11)
      g.wCampoCPF("HP11", autor, 1058);
    else
      g.wCampoCNPJ("HP10", autor, 1058);
    g.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, chave, "Chave de Acesso da NF-e");
    if (!ChaveDeAcessoValida(chave)) g.wAlerta("HP12", "chNFe", "", "Chave de NFe inválida");
    g.wCampo(tcStr, "HP13", "dhEvento", 25, 25, 1,
             DataHoraComFuso(inf.dhEvento, CUFtoUF(inf.cOrgao)), "Data e Hora do Evento");
    g.wCampo(tcStr, "HP14", "tpEvento", 6, 6, 1, inf.TipoEvento(), "Tipo do Evento");
    g.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, inf.nSeqEvento, "Seqüencial do evento");
    g.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao, "Versão do Evento");

    g.wGrupo("detEvento " + versao);
    const std::size_t inicio = g.ArquivoFormatoXML.size();
    g.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, inf.DescEvento(), "Descrição do Evento");
    GerarDetEvento(inf);
    FDetEventos.push_back(g.ArquivoFormatoXML.substr(inicio));
    g.wGrupo("/detEvento");
    g.wGrupo("/infEvento");

    if (!item.signature.URI.empty()) {
      TSignatureW assinatura;
      assinatura.Gerador.Opcoes = g.Opcoes;
      assinatura.GerarXML(item.signature);
      g.wTexto(assinatura.Gerador.ArquivoFormatoXML);
      for (auto &a : assinatura.Gerador.ListaDeAlertas) g.ListaDeAlertas.push_back(a);
    }
    g.wGrupo("/evento");
  }
  g.wGrupo("/envEvento");
  return g.ListaDeAlertas.empty();
}

std::string TEventoNFe::ConteudoDetEvento(int i) const {
  return i >= 0 && i < static_cast<int>(FDetEventos.size()) ? FDetEventos[i] : std::string();
}

void TEventoNFe::GerarDetEvento(const TInfEvento &inf) {
  TGerador &g = Gerador;
  const TDetEvento &d = inf.detEvento;
  const std::string chave = ApenasNumerosChave(inf.chNFe);
  auto autorDoEvento = [&] {
    g.wCampo(tcInt, "P23", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor);
    g.wCampo(tcStr, "P24", "tpAutor", 1, 1, 1, EnumToStr(d.tpAutor));
    g.wCampo(tcStr, "P25", "verAplic", 1, 20, 1, d.verAplic);
  };
  // A protocol number has 15 digits, or 17 from the tax reform's layout on.
  auto numeroProtocolo = [&](const char *id, const char *tag, const std::string &v) {
    g.wCampo(tcStr, id, tag, 15, v.size() == 17 ? 17 : 15, 1, v);
  };
  auto protocolo = [&](const char *id) { numeroProtocolo(id, "nProt", d.nProt); };
  auto justificativa = [&](const char *id) { g.wCampo(tcStr, id, "xJust", 15, 255, 1, d.xJust); };

  switch (inf.tpEvento) {
    case teCancelamento:
      protocolo("HP20");
      justificativa("HP21");
      break;
    case teCCe:
      g.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, d.xCorrecao);
      g.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1,
               d.xCondUso.empty() ? std::string(CondicaoUsoCCe) : d.xCondUso);
      break;
    case teManifDestOperNaoRealizada:
      justificativa("HP21");
      break;
    case teEPECNFe: {
      autorDoEvento();
      const std::string uf = CUFtoUF(str::StrToIntDef(chave.substr(0, 2), 0));
      g.wCampo(tcStr, "P26", "dhEmi", 25, 25, 1, DataHoraComFuso(d.dhEmi, uf));
      g.wCampo(tcStr, "P27", "tpNF", 1, 1, 1, EnumToStr(d.tpNF));
      g.wCampo(tcStr, "P28", "IE", 2, 14, 1, d.IE);
      const bool nfe55 = chave.size() == 44 && chave.substr(20, 2) == "55";
      if (nfe55 || !str::IsBlank(d.dest.CNPJCPF) || !str::IsBlank(d.dest.idEstrangeiro)) {
        g.wGrupo("dest");
        g.wCampo(tcStr, "P30", "UF", 2, 2, 1, d.dest.UF);
        if (!str::IsBlank(d.dest.idEstrangeiro))
          g.wCampo(tcStr, "P33", "idEstrangeiro", 0, 20, 1, d.dest.idEstrangeiro);
        else
          g.wCampoCNPJCPF("P31", "P32", d.dest.CNPJCPF);
        if (nfe55) g.wCampo(tcStr, "P34", "IE", 2, 14, 0, d.dest.IE);
        g.wGrupo("/dest");
      }
      g.wCampo(tcDe2, "P35", "vNF", 1, 15, 1, d.vNF);
      g.wCampo(tcDe2, "P36", "vICMS", 1, 15, 1, d.vICMS);
      if (nfe55) g.wCampo(tcDe2, "P37", "vST", 1, 15, 1, d.vST);
      break;
    }
    case tePedProrrog1:
    case tePedProrrog2:
      protocolo("P26");
      for (const auto &item : d.itemPedido) {
        g.wGrupo("itemPedido numItem=\"" + std::to_string(item.numItem) + "\"");
        g.wCampo(tcDe4, "P29", "qtdeItem", 1, 15, 1, item.qtdeItem);
        g.wGrupo("/itemPedido");
      }
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      g.wCampo(tcStr, "P26", "idPedidoCancelado", 54, 54, 1, d.idPedidoCancelado);
      protocolo("P27");
      break;
    case teCancSubst:
      autorDoEvento();
      protocolo("P26");
      justificativa("P27");
      g.wCampo(tcStr, "P28", "chNFeRef", 44, 44, 1, ApenasNumerosChave(d.chNFeRef));
      if (!ChaveDeAcessoValida(ApenasNumerosChave(d.chNFeRef)))
        g.wAlerta("P28", "chNFeRef", "", "Chave de NFe Refenciada inválida");
      break;
    case teComprEntregaNFe: {
      autorDoEvento();
      const std::string uf = CUFtoUF(str::StrToIntDef(chave.substr(0, 2), 0));
      g.wCampo(tcStr, "P26", "dhEntrega", 25, 25, 1, DataHoraComFuso(d.dhEntrega, uf));
      g.wCampo(tcStr, "P27", "nDoc", 2, 20, 1, d.nDoc);
      g.wCampo(tcStr, "P28", "xNome", 2, 60, 1, d.xNome);
      g.wCampo(tcDe6, "P29", "latGPS", 1, 10, 0, d.latGPS);
      g.wCampo(tcDe6, "P30", "longGPS", 1, 11, 0, d.longGPS);
      g.wCampo(tcStr, "P31", "hashComprovante", 28, 28, 1, d.hashComprovante);
      g.wCampo(tcStr, "P32", "dhHashComprovante", 25, 25, 1,
               DataHoraComFuso(d.dhHashComprovante, uf));
      break;
    }
    case teCancComprEntregaNFe:
      autorDoEvento();
      numeroProtocolo("P26", "nProtEvento", d.nProtEvento);
      break;
    case teAtorInteressadoNFe:
      autorDoEvento();
      for (const std::string &doc : d.autXML) {
        g.wGrupo("autXML");
        g.wCampoCNPJCPF("P27", "P28", doc);
        g.wGrupo("/autXML");
      }
      g.wCampo(tcStr, "P29", "tpAutorizacao", 1, 1, 1, EnumToStr(d.tpAutorizacao));
      if (d.tpAutorizacao == taPermite)
        g.wCampo(tcStr, "P30", "xCondUso", 1, 5000, 1,
                 d.xCondUso.empty() ? std::string(CondicaoUsoCCe) : d.xCondUso);
      break;
    default:  // the other manifestations carry their description only
      break;
  }
}

std::string TEventoNFe::ObterNomeArquivo(TpcnTpEvento tpEvento) const {
  const std::string lote = std::to_string(idLote);
  const std::string chave = Evento.Count() > 0 ? ApenasNumerosChave(Evento[0].InfEvento.chNFe) : "";
  switch (tpEvento) {
    case teCCe:
      return lote + "-cce.xml";
    case teCancelamento:
    case teCancSubst:
      return lote + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
      return lote + "-man-des.xml";
    case teEPECNFe:
      return chave + "-ped-epec.xml";
    case tePedProrrog1:
    case tePedProrrog2:
      return chave + "-ped-prorr.xml";
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      return chave + "-can-prorr.xml";
    default:
      throw EFiscalNFeException("Obter nome do arquivo de Evento não Implementado!");
  }
}

// --- reading -------------------------------------------------------------------------

namespace {

TpcnTpEvento TipoDeEvento(const resposta::TElementoXml &e) {
  bool ok = false;
  return StrToTpEventoNFe(ok, e.Texto("tpEvento"));
}

TRetInfEvento LerResultado(const resposta::TElementoXml &inf) {
  TRetInfEvento r;
  r.Id = inf.Atributo("Id");
  r.tpAmb = resposta::Ambiente(inf);
  r.verAplic = inf.Texto("verAplic");
  r.cOrgao = inf.Inteiro("cOrgao");
  r.cStat = inf.Inteiro("cStat");
  r.xMotivo = inf.Texto("xMotivo");
  r.chNFe = inf.Texto("chNFe");
  r.tpEvento = TipoDeEvento(inf);
  r.xEvento = inf.Texto("xEvento");
  r.nSeqEvento = inf.Inteiro("nSeqEvento");
  r.CNPJDest = inf.Texto("CNPJDest");
  if (r.CNPJDest.empty()) r.CNPJDest = inf.Texto("CPFDest");
  r.emailDest = inf.Texto("emailDest");
  r.cOrgaoAutor = inf.Inteiro("cOrgaoAutor");
  r.dhRegEvento = inf.DataHora("dhRegEvento");
  r.nProt = inf.Texto("nProt");
  for (const auto &pend : inf.Descendentes("chNFePend")) r.chNFePend.push_back(pend.Texto());
  r.XML = inf.Xml();
  return r;
}

void LerEvento(const resposta::TElementoXml &evento, TInfEvento &inf, TSignature &assinatura) {
  const resposta::TElementoXml e = evento.Filho("infEvento");
  inf.id = e.Atributo("Id");
  inf.cOrgao = e.Inteiro("cOrgao");
  inf.tpAmb = resposta::Ambiente(e);
  inf.CNPJ = e.Texto("CNPJ");
  if (inf.CNPJ.empty()) inf.CNPJ = e.Texto("CPF");
  inf.chNFe = e.Texto("chNFe");
  inf.dhEvento = e.DataHora("dhEvento");
  inf.tpEvento = TipoDeEvento(e);
  inf.nSeqEvento = e.Inteiro("nSeqEvento");
  inf.versaoEvento = e.Texto("verEvento");

  const resposta::TElementoXml det = e.Filho("detEvento");
  TDetEvento &d = inf.detEvento;
  d.versao = det.Atributo("versao");
  d.descEvento = det.Texto("descEvento");
  d.nProt = det.Texto("nProt");
  d.xJust = det.Texto("xJust");
  d.xCorrecao = det.Texto("xCorrecao");
  d.xCondUso = det.Texto("xCondUso");
  d.cOrgaoAutor = det.Inteiro("cOrgaoAutor");
  bool ok = false;
  d.tpAutor = StrToEnum<TpcnTipoAutor>(ok, det.Texto("tpAutor"));
  d.verAplic = det.Texto("verAplic");
  d.chNFeRef = det.Texto("chNFeRef");
  d.dhEmi = det.DataHora("dhEmi");
  d.IE = det.Texto("IE");
  d.idPedidoCancelado = det.Texto("idPedidoCancelado");
  d.nProtEvento = det.Texto("nProtEvento");

  const resposta::TElementoXml sig = evento.Filho("Signature");
  assinatura.URI = sig.Descendente("Reference").Atributo("URI");
  assinatura.DigestValue = sig.Descendente("DigestValue").Texto();
  assinatura.SignatureValue = sig.Descendente("SignatureValue").Texto();
  assinatura.X509Certificate = sig.Descendente("X509Certificate").Texto();
}

}  // namespace

void TRetEventoNFe::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  const resposta::TElementoXml raiz = doc.Raiz();
  XML = std::string(xml);

  // The batch answer, a bare result, or a procEventoNFe (evento + retEvento).
  resposta::TElementoXml lote =
      raiz.Nome() == "retEnvEvento" ? raiz : raiz.Descendente("retEnvEvento");
  const resposta::TElementoXml evento = raiz.Nome() == "evento" ? raiz : raiz.Descendente("evento");
  std::vector<resposta::TElementoXml> resultados = raiz.Nome() == "retEvento"
                                                       ? std::vector<resposta::TElementoXml>{raiz}
                                                       : raiz.Descendentes("retEvento");
  if (!lote && !evento && resultados.empty())
    throw EFiscalDFeException("Resposta do webservice inesperada: <" + raiz.Nome() +
                              "> não é um retorno de evento");

  const resposta::TElementoXml cabecalho = lote ? lote : resultados.empty() ? raiz : resultados[0];
  versao = cabecalho.Atributo("versao");
  if (lote) {
    idLote = lote.Inteiro("idLote");
    tpAmb = resposta::Ambiente(lote);
    verAplic = lote.Texto("verAplic");
    cOrgao = lote.Inteiro("cOrgao");
    cStat = lote.Inteiro("cStat");
    xMotivo = lote.Texto("xMotivo");
  } else if (!resultados.empty()) {
    const resposta::TElementoXml inf = resultados[0].Filho("infEvento");
    tpAmb = resposta::Ambiente(inf);
    verAplic = inf.Texto("verAplic");
    cOrgao = inf.Inteiro("cOrgao");
    cStat = inf.Inteiro("cStat");
    xMotivo = inf.Texto("xMotivo");
  }
  retEvento.clear();
  for (const auto &r : resultados)
    for (const auto &inf : r.Filhos("infEvento")) retEvento.push_back(LerResultado(inf));
  if (evento) LerEvento(evento, InfEvento, signature);
}
