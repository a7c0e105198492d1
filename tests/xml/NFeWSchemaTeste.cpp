/*
 * Validates XML text against an XSD with libxml2 for the tests. Schema keeps one parsed xmlSchema
 * per path string in a function-local map guarded by a mutex. ValidarSchema fetches that schema,
 * parses the text with network access disabled, and gathers each structured validation error into
 * one string through ColetarErro. ValidarNFe applies this to the default file of the PL009p
 * package, which SchemaDoPacote locates.
 */
#include "NFeWSchemaTeste.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>

#include "TestSupport.h"
#include "nfe/model/PonteiroC.h"

namespace nfewteste {

namespace {

using SchemaPtr = TPonteiroC<xmlSchema, xmlSchemaFree>;
using ParserSchemaPtr = TPonteiroC<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using ValidacaoPtr = TPonteiroC<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using DocPtr = TPonteiroC<xmlDoc, xmlFreeDoc>;

// Appends one error to the std::string passed as the callback's user data. Successive errors are
// joined with no separator between them, and "?" stands in when libxml gives no message.
void ColetarErro(void *destino, const xmlError *erro) {
  auto &texto = *static_cast<std::string *>(destino);
  texto += "linha " + std::to_string(erro->line) + ": " + (erro->message ? erro->message : "?");
}

// Each schema parsed once, by path so that its includes resolve.
xmlSchema *Schema(const std::filesystem::path &caminho) {
  static std::mutex trava;
  static std::map<std::string, SchemaPtr> schemas;
  std::lock_guard<std::mutex> guarda(trava);
  // operator[] inserts an empty pointer the first time a path is seen. A null entry therefore
  // means either not parsed yet or failed to parse, and a failed parse is retried on the next
  // call.
  auto &schema = schemas[caminho.string()];
  if (!schema) {
    // Parsing from the file path rather than from memory lets the schema's relative includes
    // resolve against its own directory.
    ParserSchemaPtr ctx(xmlSchemaNewParserCtxt(caminho.string().c_str()));
    schema.reset(ctx ? xmlSchemaParse(ctx.get()) : nullptr);
  }
  return schema.get();
}

}  // namespace

std::filesystem::path SchemaDoPacote(const std::string &pacote, const std::string &arquivo) {
  return testsupport::SharedDir() / "schemas" / pacote / arquivo;
}

std::string ValidarSchema(const std::string &xml, const std::filesystem::path &xsd) {
  xmlSchema *schema = Schema(xsd);
  if (!schema) return "schema não carregado: " + xsd.string();
  // XML_PARSE_NONET stops the parser from fetching external resources over the network. "nota.xml"
  // is only the name reported for the in-memory document.
  DocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nota.xml", "UTF-8",
                           XML_PARSE_NONET));
  if (!doc) return "XML mal formado";
  ValidacaoPtr ctx(xmlSchemaNewValidCtxt(schema));
  std::string erros;
  xmlSchemaSetValidStructuredErrors(
      ctx.get(), [](void *d, xmlErrorPtr e) { ColetarErro(d, e); }, &erros);
  const int rc = xmlSchemaValidateDoc(ctx.get(), doc.get());
  // A nonzero code with no message collected still produces a non-empty result, so callers that
  // compare against "" see the failure.
  if (rc != 0 && erros.empty()) erros = "código " + std::to_string(rc);
  return erros;
}

std::string ValidarNFe(const std::string &xml) {
  // Relies on SchemaDoPacote's default file argument.
  return ValidarSchema(xml, SchemaDoPacote(PL009p));
}

}  // namespace nfewteste
