/*
 * Wraps the libxml2 tree of an authority's answer in TElementoXml handles, which find elements by
 * local name and turn their text into strings, integers and date-times. TDocumentoXml owns the
 * parsed tree those handles point into, so a handle must not outlive the tree it came from.
 * RecortarResposta parses a SOAP response on its own, picks the first non-blank element among the
 * candidate names and returns its content, either as serialized child elements or as trimmed text.
 * Reads through an empty handle return empty values instead of raising.
 */
#include "nfe/services/RespostaXml.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "nfe/model/FiscalException.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/ReferenciasAcentos.h"

namespace resposta {

namespace {

using BufferPtr = TPonteiroC<xmlBuffer, xmlBufferFree>;

// Wrapped in a plain function so that TPonteiroC can take it as the deleter of strings libxml2
// allocates.
void LiberarTexto(xmlChar *p) {
  xmlFree(p);
}
using TextoXmlPtr = TPonteiroC<xmlChar, LiberarTexto>;

// libxml2 keeps the prefix apart in the node's namespace, so name is already the local name; a
// null node gives "" so callers need no null checks.
std::string_view NomeLocal(const xmlNode *n) {
  return n && n->name ? std::string_view(reinterpret_cast<const char *>(n->name)) : "";
}

bool EhElemento(const xmlNode *n, std::string_view nome) {
  return n->type == XML_ELEMENT_NODE && (nome.empty() || NomeLocal(n) == nome);
}

// xmlNodeGetContent joins the text of every descendant; a null result becomes "".
std::string Conteudo(const xmlNode *n) {
  TextoXmlPtr t(xmlNodeGetContent(n));
  return t ? std::string(reinterpret_cast<const char *>(t.get())) : std::string();
}

// Depth-first, in document order; without primeiro it also collects matches nested inside a match,
// because the recursion goes on below a matching element.
void Descer(xmlNode *n, std::string_view nome, std::vector<TElementoXml> &saida, bool primeiro) {
  for (xmlNode *c = n->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (NomeLocal(c) == nome) {
      saida.emplace_back(c);
      if (primeiro) return;
    }
    Descer(c, nome, saida, primeiro);
    // Stops the sibling loop as soon as the subtree just searched produced the first match.
    if (primeiro && !saida.empty()) return;
  }
}

// The first element of the tree, in document order, whose local name is
// `nome` (any case) and whose content is not blank.
xmlNode *PrimeiroComConteudo(xmlNode *n, std::string_view nome) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // A matching element with blank content, such as an empty <nfeResultMsg/>, is skipped, and the
    // search still goes on into its children.
    if (str::SameText(NomeLocal(n), nome) && !str::IsBlank(Conteudo(n))) return n;
    if (xmlNode *achado = PrimeiroComConteudo(n->children, nome)) return achado;
  }
  return nullptr;
}

// Child elements are serialized one by one and concatenated, and text between them is dropped;
// with no child element the trimmed text is returned. So
// <nfeResultMsg>&lt;retConsStatServ/&gt;</nfeResultMsg> yields "<retConsStatServ/>".
std::string ConteudoDaResposta(xmlNode *resultado) {
  std::string xml;
  bool temElemento = false;
  for (xmlNode *c = resultado->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    temElemento = true;
    xml += TElementoXml(c).Xml();
  }
  return temElemento ? xml : str::Trim(Conteudo(resultado));
}

}  // namespace

// --- TElementoXml ----------------------------------------------------------------------

std::string TElementoXml::Nome() const {
  return std::string(NomeLocal(FNo));
}

std::string TElementoXml::Atributo(const char *nome) const {
  return FNo ? lx::Atributo(FNo, nome) : std::string();
}

std::string TElementoXml::Texto() const {
  return FNo ? str::Trim(Conteudo(FNo)) : std::string();
}

TElementoXml TElementoXml::Filho(std::string_view nome) const {
  if (FNo)
    for (xmlNode *c = FNo->children; c; c = c->next)
      if (EhElemento(c, nome)) return TElementoXml(c);
  return TElementoXml();
}

std::vector<TElementoXml> TElementoXml::Filhos(std::string_view nome) const {
  std::vector<TElementoXml> r;
  if (FNo)
    for (xmlNode *c = FNo->children; c; c = c->next)
      if (EhElemento(c, nome)) r.emplace_back(c);
  return r;
}

TElementoXml TElementoXml::Descendente(std::string_view nome) const {
  std::vector<TElementoXml> r;
  if (FNo) Descer(FNo, nome, r, true);
  return r.empty() ? TElementoXml() : r.front();
}

std::vector<TElementoXml> TElementoXml::Descendentes(std::string_view nome) const {
  std::vector<TElementoXml> r;
  if (FNo) Descer(FNo, nome, r, false);
  return r;
}

std::string TElementoXml::Texto(std::string_view filho) const {
  return Filho(filho).Texto();
}

int TElementoXml::Inteiro(std::string_view filho) const {
  // "abc", "" or an absent child all give 0.
  return str::StrToIntDef(Texto(filho), 0);
}

TDateTime TElementoXml::DataHora(std::string_view filho) const {
  const std::string t = Texto(filho);
  if (t.empty()) return 0;
  // A text the date reader rejects becomes 0 instead of an exception.
  try {
    return leitor::LerDataHora(tcDatHor, t);
  } catch (const std::exception &) {
    return 0;
  }
}

std::string TElementoXml::Xml() const {
  if (!FNo) return "";
  // A copy in a document of its own: the copy declares on itself every
  // namespace it takes from the original's ancestors.
  lx::DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
  // The 1 makes the copy recursive, taking attributes and all descendants.
  xmlNode *copia = doc ? xmlDocCopyNode(FNo, doc.get(), 1) : nullptr;
  if (!copia) throw EFiscalDFeException("Falha ao copiar um elemento da resposta");
  xmlDocSetRootElement(doc.get(), copia);
  BufferPtr buffer(xmlBufferCreate());
  // Level 0 and format 0 write the element without added indentation or line breaks.
  if (!buffer || xmlNodeDump(buffer.get(), doc.get(), copia, 0, 0) < 0)
    throw EFiscalDFeException("Falha ao escrever um elemento da resposta");
  return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

// --- TDocumentoXml ---------------------------------------------------------------------

void TDocumentoXml::Ler(std::string_view texto) {
  lx::TErroXml erro;
  // Accented named references are replaced before parsing, because no DTD that would declare them
  // is read.
  FDoc = lx::LerDocumento(SubstituirReferenciasAcentos(texto), erro);
  // An empty parser message means there was nothing to parse at all.
  if (!FDoc)
    throw EFiscalDFeException(
        "Resposta do webservice ilegível: " +
        (erro.Mensagem.empty() ? std::string("sem conteúdo XML") : lx::DescreverErro(erro)));
}

TElementoXml TDocumentoXml::Raiz() const {
  return TElementoXml(FDoc ? xmlDocGetRootElement(FDoc.get()) : nullptr);
}

// --- cutting out -------------------------------------------------------------------------

std::string RecortarResposta(std::string_view soap, const std::vector<std::string> &nomes) {
  lx::TErroXml erro;
  // The tree is local and freed on return; only the returned string outlives it.
  lx::DocPtr doc = lx::LerDocumento(SubstituirReferenciasAcentos(soap), erro);
  if (!doc) return "";
  xmlNode *raiz = xmlDocGetRootElement(doc.get());
  // Each name is searched over the whole tree before the next name is tried, so an earlier name
  // wins even when a later one comes first in the document.
  for (const std::string &nome : nomes)
    if (xmlNode *resultado = PrimeiroComConteudo(raiz, nome)) return ConteudoDaResposta(resultado);
  return "";
}

std::string RecortarResposta(std::string_view soap, std::initializer_list<std::string_view> nomes) {
  return RecortarResposta(soap, std::vector<std::string>(nomes.begin(), nomes.end()));
}

TpcnTipoAmbiente Ambiente(const TElementoXml &e) {
  bool ok = false;
  return StrToEnum<TpcnTipoAmbiente>(ok, e.Texto("tpAmb"));
}

}  // namespace resposta
