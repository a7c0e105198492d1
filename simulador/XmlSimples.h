// Reading the requests the simulator receives: element children by local
// name, their text as a conforming parser sees it, and text escaped for the
// answers.  The requests are parsed by the project's safe reader
// (lx::LerDocumento: no network, no DTD, no entities).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace sefazsim {

inline constexpr std::string_view CNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view CNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view CNamespaceSoap12 = "http://www.w3.org/2003/05/soap-envelope";

std::string_view NomeLocal(const _xmlNode *n);
std::string_view NamespaceDe(const _xmlNode *n);

// The first element child of `pai` called `nome` (null when none).
_xmlNode *Filho(const _xmlNode *pai, std::string_view nome);
// Every element child called `nome`.
std::vector<_xmlNode *> Filhos(const _xmlNode *pai, std::string_view nome);
_xmlNode *PrimeiroFilho(const _xmlNode *pai);
_xmlNode *ProximoIrmao(const _xmlNode *n);

// The text content of `n` ("" for null).
std::string Texto(const _xmlNode *n);
// The text of the element reached from `pai` by the names of `caminho`.
std::string TextoEm(const _xmlNode *pai, std::initializer_list<std::string_view> caminho);

// `texto` with &, <, > and " written as references.
std::string Escapar(std::string_view texto);

// "<nome>" + escaped value + "</nome>".
std::string Elemento(std::string_view nome, std::string_view valor);

}  // namespace sefazsim
