#include "nfe/security/LibXml2Util.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemastypes.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "nfe/model/PonteiroC.h"

namespace lx {

namespace {

void Nada(void *, const char *, ...) {}
void NadaEstruturado(void *, xmlErrorPtr) {}

using ParserCtxtPtr = TPonteiroC<xmlParserCtxt, xmlFreeParserCtxt>;

}  // namespace

void Iniciar() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    xmlInitParser();
    // Schemas pull in their includes and imports by themselves; none of them
    // may reach the network.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    // The built-in schema types are set up lazily by the first schema parse,
    // without a lock: two threads reading their first schemas at once would
    // both build them.
    xmlSchemaInitTypes();
  });
}

void LiberarDoc(_xmlDoc *p) noexcept {
  xmlFreeDoc(p);
}

DocPtr LerDocumento(std::string_view texto, TErroXml &erro) {
  Iniciar();
  erro = TErroXml{};
  if (texto.size() > static_cast<std::size_t>(INT_MAX)) {
    erro.Codigo = XML_ERR_INTERNAL_ERROR;
    erro.Mensagem = "Documento grande demais";
    return nullptr;
  }
  // libxml2 takes a byte 0 for the end of the text and reports nothing, so
  // what followed it would be read by no one but a reader that goes on: a
  // document with a second, unsigned note after the 0 would verify.  XML
  // allows no such character anywhere.
  if (const auto nulo = texto.find('\0'); nulo != std::string_view::npos) {
    erro.Codigo = XML_ERR_INVALID_CHAR;
    const std::string_view antes = texto.substr(0, nulo);
    const auto quebra = antes.rfind('\n');
    erro.Linha = static_cast<int>(std::min<std::size_t>(
        1 + static_cast<std::size_t>(std::count(antes.begin(), antes.end(), '\n')), INT_MAX));
    erro.Coluna = static_cast<int>(std::min<std::size_t>(
        quebra == std::string_view::npos ? nulo + 1 : nulo - quebra, INT_MAX));
    erro.Mensagem = "O XML tem um byte 0 (NUL) na posição " + std::to_string(nulo) +
                    ", caractere que um XML não pode conter";
    return nullptr;
  }
  TSilencio silencio;
  ParserCtxtPtr ctxt(xmlNewParserCtxt());
  if (!ctxt) {
    erro.Codigo = XML_ERR_NO_MEMORY;
    erro.Mensagem = "Sem memória para ler o XML";
    return nullptr;
  }
  // No XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_DTDLOAD, and
  // no network: nothing outside the text is ever read.
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), texto.data(), static_cast<int>(texto.size()), nullptr,
                               nullptr, opcoes));
  if (!doc) {
    const xmlError *e = xmlCtxtGetLastError(ctxt.get());
    if (e && e->code != XML_ERR_OK) {
      erro.Codigo = e->code;
      erro.Linha = e->line;
      erro.Coluna = e->int2;
      erro.Mensagem = TextoDoErro(e);
    } else {
      erro.Codigo = XML_ERR_DOCUMENT_EMPTY;
      erro.Mensagem = "Documento vazio ou inválido";
    }
    xmlResetLastError();
    return nullptr;
  }
  if (doc->intSubset || doc->extSubset) {
    erro.Codigo = XML_ERR_EXT_SUBSET_NOT_FINISHED;
    erro.Linha = doc->intSubset
                     ? static_cast<int>(xmlGetLineNo(reinterpret_cast<xmlNodePtr>(doc->intSubset)))
                     : 1;
    erro.Mensagem = "Documento com DOCTYPE (DTD) não é aceito";
    return nullptr;
  }
  return doc;
}

std::string DescreverErro(const TErroXml &erro) {
  return "Err: " + std::to_string(erro.Codigo) + ", Lin: " + std::to_string(erro.Linha) +
         ", Pos: " + std::to_string(erro.Coluna) + " - " + erro.Mensagem;
}

std::string Atributo(_xmlNode *n, const char *nome) {
  xmlChar *v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar *>(nome));
  if (!v) return "";
  std::string r(reinterpret_cast<const char *>(v));
  xmlFree(v);
  return r;
}

std::string TextoDoErro(const xmlError *e) {
  std::string r = e && e->message ? e->message : "";
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
  return r;
}

std::string DrenarErros() {
  const xmlError *e = xmlGetLastError();
  std::string r = (e && e->code != XML_ERR_OK) ? TextoDoErro(e) : std::string();
  xmlResetLastError();
  return r;
}

TSilencio::TSilencio()
    : FGenericoCtx(xmlGenericErrorContext),
      FGenerico(xmlGenericError),
      FEstruturadoCtx(xmlStructuredErrorContext),
      FEstruturado(xmlStructuredError) {
  xmlSetGenericErrorFunc(nullptr, Nada);
  xmlSetStructuredErrorFunc(nullptr, NadaEstruturado);
}

TSilencio::~TSilencio() {
  xmlSetGenericErrorFunc(FGenericoCtx, FGenerico);
  xmlSetStructuredErrorFunc(FEstruturadoCtx, FEstruturado);
}

}  // namespace lx
