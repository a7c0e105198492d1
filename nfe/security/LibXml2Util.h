// libxml2 handles and helpers shared by the XML signer and the schema
// validator.  libxml2's own headers stay in the .cpp files: the handle types
// are forward-declared under libxml2's struct tags, so a .cpp that includes
// <libxml/tree.h> sees them as xmlDoc.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nfe/model/PonteiroC.h"

struct _xmlDoc;    // xmlDoc
struct _xmlNode;   // xmlNode
struct _xmlError;  // xmlError

namespace lx {

// Initialises the library once per process (required before threads use it)
// and keeps every external resource it loads (schema includes) off the
// network.
void Iniciar();

// xmlFreeDoc, for DocPtr.
void LiberarDoc(_xmlDoc *p) noexcept;
using DocPtr = TPonteiroC<_xmlDoc, LiberarDoc>;

// Why a text did not parse: libxml2's error code, line and column, and its
// message without the trailing line break.
struct TErroXml {
  int Codigo = 0;
  int Linha = 0;
  int Coluna = 0;
  std::string Mensagem;
};

// Parses untrusted XML: no network access, no DTD loading, no entity
// substitution, nothing printed.  A document that carries a DOCTYPE is
// refused (documents of the fiscal standard never have one, and entity
// declarations are the usual way to attack a parser or a signature).
// Returns null with `erro` filled when the text is not acceptable.
DocPtr LerDocumento(std::string_view texto, TErroXml &erro);

// "Err: <code>, Lin: <line>, Pos: <column> - <reason>": how a text that did
// not parse is reported, after a line that says what could not be loaded.
std::string DescreverErro(const TErroXml &erro);

// The value of the attribute `nome` (in no namespace) of `n`; "" when absent.
std::string Atributo(_xmlNode *n, const char *nome);

// libxml2's message of `e` without the trailing line break ("" for null).
std::string TextoDoErro(const _xmlError *e);

// The one check helper of this library: the thread's last libxml2 error as
// one line ("" when none); the error is reset.
std::string DrenarErros();

// While alive, libxml2 prints nothing from this thread: its generic and
// structured error handlers (thread-local in libxml2) go to nowhere, and are
// restored afterwards.  Messages are collected where they are needed.
class TSilencio {
public:
  TSilencio();
  ~TSilencio();
  TSilencio(const TSilencio &) = delete;
  TSilencio &operator=(const TSilencio &) = delete;

private:
  void *FGenericoCtx;
  void (*FGenerico)(void *, const char *, ...);
  void *FEstruturadoCtx;
  void (*FEstruturado)(void *, _xmlError *);
};

}  // namespace lx
