// XML Schema validation with libxml2.  Each schema file is parsed once per
// process and kept (parsing the NF-e schema with its includes costs far more
// than validating a note); the cache is keyed by the file's absolute path and
// is parsed again when the file changes (noticed within a second).  Safe to call from several
// threads: every call validates with its own context over the shared, read-only parsed schema.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Validates `xml` against the schema file `arqSchema`.  A document that does
// not parse or does not conform gives false with the reason in `msgErro`:
//   "Não foi possível carregar o arquivo." CR LF "Err: <code>, Lin: <line>,
//   Pos: <column> - <reason>"                       (not well-formed)
//   one line per schema error, CR LF between them   (not valid)
// A document wrapped in a SOAP Envelope/Body or an nfeDadosMsg is validated
// by what it carries.  A schema file that cannot be read or compiled raises
// EFiscalDFeException.
bool ValidarXmlComSchema(std::string_view xml, const std::string &arqSchema, std::string &msgErro);

// Parses and keeps `arqSchema` now, so that the first validation against it
// finds it ready; raises as ValidarXmlComSchema does for a broken schema.
void CarregarSchema(const std::string &arqSchema);

// How many schema files have been parsed in this process so far.
std::size_t SchemasLidos();
// Drops every parsed schema (validations in progress keep theirs).
void DescartarSchemas();

// The schema that validates a document: the root element's name and its
// "versao" attribute (or that of the first element below it that has one, as
// NFe's infNFe).  An nfeDadosMsg or SOAP Envelope/Body wrapper is looked
// through; "nfeProc" is the schema "procNFe".  False when the text does not
// parse, with the reason in `erro` (as ValidarXmlComSchema words it).
bool SchemaDoDocumento(std::string_view xml, std::string &base, double &versao,
                       std::string *erro = nullptr);
