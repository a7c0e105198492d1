// Reading what the tax authority answers.  An answer is untrusted input: it
// is parsed by libxml2 with network access, DTDs and entity expansion off
// (a DOCTYPE is refused, lx::LerDocumento), and every value taken from it is
// what that parser sees (text of the element, references decoded once,
// comments not counted).  Elements are found by local name, so a prefixed
// answer (ns2:retConsSitNFe) reads like a plain one.
//
//   std::string ret = resposta::RecortarResposta(soap, {"nfeResultMsg"});
//   resposta::TDocumentoXml doc;
//   doc.Ler(ret);                          // raises with the reason when unreadable
//   resposta::TElementoXml raiz = doc.Raiz();
//   int cStat = raiz.Inteiro("cStat");
//   for (auto prot : raiz.Descendentes("protNFe")) ... prot.Xml() ...
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/security/LibXml2Util.h"

namespace resposta {

class TElementoXml {
public:
  TElementoXml() = default;
  explicit TElementoXml(_xmlNode *no) : FNo(no) {}

  explicit operator bool() const { return FNo != nullptr; }
  _xmlNode *No() const { return FNo; }

  // Local name ("retConsSitNFe" for ns2:retConsSitNFe).
  std::string Nome() const;
  // Value of an attribute without namespace ("" when absent).
  std::string Atributo(const char *nome) const;
  // The element's text, blanks around it removed.
  std::string Texto() const;

  // The first child element with that local name (empty when none).
  TElementoXml Filho(std::string_view nome) const;
  // The child elements with that local name, in order (all when empty).
  std::vector<TElementoXml> Filhos(std::string_view nome = {}) const;
  // The first element below this one with that name, in document order.
  TElementoXml Descendente(std::string_view nome) const;
  std::vector<TElementoXml> Descendentes(std::string_view nome) const;

  // A child's text ("" when there is no such child), as an integer (0 when
  // absent or not a whole number) or as a date-time of the layout (0 when
  // absent or not a date; the offset is not applied).
  std::string Texto(std::string_view filho) const;
  int Inteiro(std::string_view filho) const;
  TDateTime DataHora(std::string_view filho) const;

  // The element as XML text, with the namespace declarations it relies on
  // (one inherited from an ancestor is declared on it), without declaration.
  std::string Xml() const;

private:
  _xmlNode *FNo = nullptr;
};

// The environment of an answer element's tpAmb child (the first value of the
// code table when absent or unknown, as the answers' readers always took it).
TpcnTipoAmbiente Ambiente(const TElementoXml &e);

class TDocumentoXml {
public:
  // Parses the text (accented named references are taken as their letters
  // first).  Raises EFiscalDFeException "Resposta do webservice ilegível: " +
  // the parser's reason when it is not acceptable XML.
  void Ler(std::string_view texto);
  TElementoXml Raiz() const;

private:
  lx::DocPtr FDoc;
};

// Cuts the answer out of a SOAP response: the content of the first element
// whose local name is one of `nomes` (tried in their order; names compared
// without regard to case) and whose content is not blank.  Element content
// comes back as XML text (each child element with the namespaces it uses);
// text content (an answer that arrived escaped, "&lt;retConsSitNFe...") as
// the parser decodes it, once.  Empty when there is no such element or the
// response is not XML.
std::string RecortarResposta(std::string_view soap, std::initializer_list<std::string_view> nomes);
std::string RecortarResposta(std::string_view soap, const std::vector<std::string> &nomes);

}  // namespace resposta
