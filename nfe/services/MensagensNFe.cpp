/*
 * Builds the request messages of the status, authorisation, receipt and consultation services as
 * plain strings, and reads their answers into the return types. Each reader parses the text and
 * locates the expected element through Elemento, which raises EFiscalDFeException when none is
 * found. It then fills the common header with LerCabecalhoRetorno before reading its own fields.
 * Protocols in receipt and consultation answers are read by LerProtocolo, which also keeps each
 * protNFe as XML.
 */
#include "nfe/services/MensagensNFe.h"

#include <algorithm>
#include <iterator>

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/RespostaXml.h"
#include "nfe/xml/NFeWComum.h"

namespace {

std::string Abertura(std::string_view elemento, const std::string &versao) {
  return "<" + std::string(elemento) + " xmlns=\"" + std::string(nfew::NamespaceNFe) +
         "\" versao=\"" + versao + "\">";
}

// The value is written as given, without escaping, so callers must pass text that is already valid
// inside an element.
std::string Campo(std::string_view tag, std::string_view valor) {
  std::string t = "<" + std::string(tag) + ">";
  t += valor;
  t += "</" + std::string(tag) + ">";
  return t;
}

// The element the reader wants: the root when it has one of the names, else
// the first descendant with the first name found.
resposta::TElementoXml Elemento(const resposta::TDocumentoXml &doc,
                                std::initializer_list<std::string_view> nomes) {
  // Every name is tried on the root before any descendant is searched. So a root named retEnviNFe
  // wins even when a retConsSitNFe lies inside it. The error names only the first expected
  // element.
  const resposta::TElementoXml raiz = doc.Raiz();
  for (std::string_view nome : nomes)
    if (raiz.Nome() == nome) return raiz;
  for (std::string_view nome : nomes)
    if (auto e = raiz.Descendente(nome)) return e;
  throw EFiscalDFeException("Resposta do webservice inesperada: <" + raiz.Nome() + "> em vez de <" +
                            std::string(*nomes.begin()) + ">");
}

TProtDFe LerProtocolo(const resposta::TElementoXml &prot) {
  TProtDFe p;
  const resposta::TElementoXml inf = prot.Filho("infProt");
  p.Id = inf.Atributo("Id");
  p.tpAmb = resposta::Ambiente(inf);
  p.verAplic = inf.Texto("verAplic");
  p.chNFe = inf.Texto("chNFe");
  p.dhRecbto = inf.DataHora("dhRecbto");
  p.nProt = inf.Texto("nProt");
  p.digVal = inf.Texto("digVal");
  p.cStat = inf.Inteiro("cStat");
  p.xMotivo = inf.Texto("xMotivo");
  p.cMsg = inf.Inteiro("cMsg");
  p.xMsg = inf.Texto("xMsg");
  // versao is an attribute of protNFe itself rather than of infProt, and the whole element is kept
  // as XML.
  p.Versao = prot.Atributo("versao");
  p.XMLprotDFe = prot.Xml();
  return p;
}

}  // namespace

// Shared by the readers. The element may be the answer's root or an inner element such as infInut
// or infCanc, and those callers then replace versao.
void LerCabecalhoRetorno(const resposta::TElementoXml &e, TRetornoNFe &r) {
  r.versao = e.Atributo("versao");
  r.tpAmb = resposta::Ambiente(e);
  r.verAplic = e.Texto("verAplic");
  r.cStat = e.Inteiro("cStat");
  r.xMotivo = e.Texto("xMotivo");
  r.cUF = e.Inteiro("cUF");
  r.dhRecbto = e.DataHora("dhRecbto");
}

// --- status ---------------------------------------------------------------------------

std::string GerarConsStatServ(TpcnTipoAmbiente tpAmb, int cUF, const std::string &versao,
                              bool comUF) {
  std::string t = Abertura("consStatServ", versao);
  t += Campo("tpAmb", EnumToStr(tpAmb));
  // The code is padded to two digits, so 5 becomes "05".
  if (comUF) t += Campo("cUF", str::PadLeft(std::to_string(cUF), 2, '0'));
  t += Campo("xServ", "STATUS");
  t += "</consStatServ>";
  return t;
}

void TRetConsStatServ::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  const resposta::TElementoXml r = Elemento(doc, {"retConsStatServ"});
  LerCabecalhoRetorno(r, *this);
  TMed = r.Inteiro("tMed");
  dhRetorno = r.DataHora("dhRetorno");
  xObs = r.Texto("xObs");
}

// --- authorisation and receipt --------------------------------------------------------

std::string GerarEnviNFe(const std::string &lote, bool sincrono, const std::string &versao,
                         const std::vector<std::string> &notasAssinadas) {
  std::string t = Abertura("enviNFe", versao);
  t += Campo("idLote", lote);
  t += Campo("indSinc", sincrono ? "1" : "0");
  for (const std::string &nota : notasAssinadas) {
    // Each note is cut from "<NFe" to the end of "</NFe>" (the 6 added characters), dropping any
    // XML declaration. A note lacking either tag is skipped without notice.
    const std::size_t inicio = nota.find("<NFe");
    const std::size_t fim = inicio == std::string::npos ? inicio : nota.find("</NFe>", inicio);
    if (fim == std::string::npos) continue;
    t.append(nota, inicio, fim + 6 - inicio);
  }
  t += "</enviNFe>";
  return t;
}

std::string GerarConsReciNFe(TpcnTipoAmbiente tpAmb, const std::string &nRec,
                             const std::string &versao) {
  std::string t = Abertura("consReciNFe", versao);
  t += Campo("tpAmb", EnumToStr(tpAmb));
  t += Campo("nRec", nRec);
  t += "</consReciNFe>";
  return t;
}

void TretEnvNFe::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  const resposta::TElementoXml r = Elemento(doc, {"retEnviNFe"});
  LerCabecalhoRetorno(r, *this);
  const resposta::TElementoXml rec = r.Filho("infRec");
  nRec = rec.Texto("nRec");
  tMed = rec.Inteiro("tMed");
  // The receipt time comes from the root when it has one; 0 means it had none, so infRec is used.
  if (dhRecbto == 0) dhRecbto = rec.DataHora("dhRecbto");
}

void TRetConsReciDFe::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  const resposta::TElementoXml r = Elemento(doc, {"retConsReciNFe"});
  LerCabecalhoRetorno(r, *this);
  nRec = r.Texto("nRec");
  cMsg = r.Inteiro("cMsg");
  xMsg = r.Texto("xMsg");
  ProtDFe.clear();
  // Protocols are read only when cStat is 104; for any other status ProtDFe stays empty after the
  // clear.
  if (cStat == 104)
    for (const auto &prot : r.Filhos("protNFe")) ProtDFe.push_back(LerProtocolo(prot));
}

// --- consultation ---------------------------------------------------------------------

std::string GerarConsSitNFe(TpcnTipoAmbiente tpAmb, const std::string &chNFe,
                            const std::string &versao) {
  std::string t = Abertura("consSitNFe", versao);
  t += Campo("tpAmb", EnumToStr(tpAmb));
  t += Campo("xServ", "CONSULTAR");
  t += Campo("chNFe", chNFe);
  t += "</consSitNFe>";
  return t;
}

void TRetConsSitNFe::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  // Also accepts authorisation and receipt answers, whose nRec may sit under infRec.
  const resposta::TElementoXml r = Elemento(doc, {"retConsSitNFe", "retEnviNFe", "retConsReciNFe"});
  versao = r.Atributo("versao");
  tpAmb = resposta::Ambiente(r);
  verAplic = r.Texto("verAplic");
  nRec = r.Texto("nRec");
  if (nRec.empty()) nRec = r.Filho("infRec").Texto("nRec");
  cStat = r.Inteiro("cStat");
  xMotivo = r.Texto("xMotivo");
  cUF = r.Inteiro("cUF");
  dhRecbto = r.DataHora("dhRecbto");
  chNfe = r.Texto("chNFe");

  // Reset first so a reused object keeps nothing from an earlier answer. The protocol is read only
  // for the listed statuses and only when protNFe exists.
  protNFe = TProcNFe();
  XMLprotNFe.clear();
  static constexpr int Conhecidas[] = {100, 101, 104, 110, 150, 151, 155, 301, 302, 303};
  if (std::find(std::begin(Conhecidas), std::end(Conhecidas), cStat) != std::end(Conhecidas)) {
    if (const resposta::TElementoXml prot = r.Filho("protNFe")) {
      const TProtDFe p = LerProtocolo(prot);
      XMLprotNFe = p.XMLprotDFe;
      protNFe = p;
    }
  }

  retCancNFe = TRetCancNFe();
  // Read only for these three statuses and only when infCanc is present. The header comes from
  // infCanc and versao from retCancNFe.
  if (cStat == 101 || cStat == 151 || cStat == 155) {
    const resposta::TElementoXml canc = r.Filho("retCancNFe");
    if (const resposta::TElementoXml inf = canc.Filho("infCanc")) {
      LerCabecalhoRetorno(inf, retCancNFe);
      retCancNFe.versao = canc.Atributo("versao");
      retCancNFe.chNFE = inf.Texto("chNFe");
      retCancNFe.nProt = inf.Texto("nProt");
    }
  }

  procEventoNFe.clear();
  XMLprocEventoNFe.clear();
  // Each procEventoNFe is kept as text, and a new entry parses that copy.
  for (const auto &proc : r.Filhos("procEventoNFe")) {
    XMLprocEventoNFe.push_back(proc.Xml());
    procEventoNFe.emplace_back().LerXml(XMLprocEventoNFe.back());
  }
}

// --- nfeProc --------------------------------------------------------------------------

std::string GerarNFeProc(std::string_view xmlNFe, std::string_view xmlProt,
                         const std::string &versao) {
  // Requires "<NFe xmlns" followed by "</NFe>" in the note, and a protNFe tag in the protocol;
  // otherwise it returns "". Text outside the NFe element is dropped, and the protocol is appended
  // as given.
  const std::size_t inicio = xmlNFe.find("<NFe xmlns");
  const std::size_t fim = inicio == std::string_view::npos ? inicio : xmlNFe.find("</NFe>", inicio);
  if (fim == std::string_view::npos || str::IsBlank(xmlProt) ||
      xmlProt.find("<protNFe") == std::string_view::npos)
    return "";
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  t += "<nfeProc versao=\"" + versao + "\" xmlns=\"" + std::string(nfew::NamespaceNFe) + "\">";
  t.append(xmlNFe, inicio, fim + 6 - inicio);
  t += xmlProt;
  t += "</nfeProc>";
  return t;
}
