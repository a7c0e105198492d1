#include "NFeWSchemaTeste.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>

#include "TestSupport.h"
#include "nfe/model/PonteiroC.h"

namespace nfewteste {

namespace {

using SchemaPtr = TPonteiroC<xmlSchema, xmlSchemaFree>;
using ParserSchemaPtr = TPonteiroC<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using ValidacaoPtr = TPonteiroC<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using DocPtr = TPonteiroC<xmlDoc, xmlFreeDoc>;

void ColetarErro(void *destino, const xmlError *erro) {
  auto &texto = *static_cast<std::string *>(destino);
  texto += "linha " + std::to_string(erro->line) + ": " + (erro->message ? erro->message : "?");
}

// The NF-e schema of the package the layout follows, parsed once by path so
// that its includes resolve.
xmlSchema *SchemaNFe() {
  static SchemaPtr schema = [] {
    const auto caminho =
        testsupport::SharedDir() / "schemas" / "PL_009p_NT2024_003_v1.02" / "nfe_v4.00.xsd";
    ParserSchemaPtr ctx(xmlSchemaNewParserCtxt(caminho.string().c_str()));
    return SchemaPtr(ctx ? xmlSchemaParse(ctx.get()) : nullptr);
  }();
  return schema.get();
}

}  // namespace

std::string ValidarNFe(const std::string &xml) {
  xmlSchema *schema = SchemaNFe();
  if (!schema) return "schema não carregado";
  DocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nota.xml", "UTF-8",
                           XML_PARSE_NONET));
  if (!doc) return "XML mal formado";
  ValidacaoPtr ctx(xmlSchemaNewValidCtxt(schema));
  std::string erros;
  xmlSchemaSetValidStructuredErrors(
      ctx.get(), [](void *d, xmlErrorPtr e) { ColetarErro(d, e); }, &erros);
  const int rc = xmlSchemaValidateDoc(ctx.get(), doc.get());
  if (rc != 0 && erros.empty()) erros = "código " + std::to_string(rc);
  return erros;
}

}  // namespace nfewteste
