#include "NFeWSchemaTeste.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>

#include "TestSupport.h"

namespace nfewteste {

namespace {

struct TLiberaSchema {
  void operator()(xmlSchema *s) const { xmlSchemaFree(s); }
};
struct TLiberaParserSchema {
  void operator()(xmlSchemaParserCtxt *c) const { xmlSchemaFreeParserCtxt(c); }
};
struct TLiberaValidacao {
  void operator()(xmlSchemaValidCtxt *c) const { xmlSchemaFreeValidCtxt(c); }
};
struct TLiberaDoc {
  void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};

void ColetarErro(void *destino, const xmlError *erro) {
  auto &texto = *static_cast<std::string *>(destino);
  texto += "linha " + std::to_string(erro->line) + ": " + (erro->message ? erro->message : "?");
}

// The NF-e schema of the package the layout follows, parsed once by path so
// that its includes resolve.
xmlSchema *SchemaNFe() {
  static std::unique_ptr<xmlSchema, TLiberaSchema> schema = [] {
    const auto caminho =
        testsupport::SharedDir() / "schemas" / "PL_009p_NT2024_003_v1.02" / "nfe_v4.00.xsd";
    std::unique_ptr<xmlSchemaParserCtxt, TLiberaParserSchema> ctx(
        xmlSchemaNewParserCtxt(caminho.string().c_str()));
    return std::unique_ptr<xmlSchema, TLiberaSchema>(ctx ? xmlSchemaParse(ctx.get()) : nullptr);
  }();
  return schema.get();
}

}  // namespace

std::string ValidarNFe(const std::string &xml) {
  xmlSchema *schema = SchemaNFe();
  if (!schema) return "schema não carregado";
  std::unique_ptr<xmlDoc, TLiberaDoc> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
                                                        "nota.xml", "UTF-8", XML_PARSE_NONET));
  if (!doc) return "XML mal formado";
  std::unique_ptr<xmlSchemaValidCtxt, TLiberaValidacao> ctx(xmlSchemaNewValidCtxt(schema));
  std::string erros;
  xmlSchemaSetValidStructuredErrors(
      ctx.get(), [](void *d, xmlErrorPtr e) { ColetarErro(d, e); }, &erros);
  const int rc = xmlSchemaValidateDoc(ctx.get(), doc.get());
  if (rc != 0 && erros.empty()) erros = "código " + std::to_string(rc);
  return erros;
}

}  // namespace nfewteste
