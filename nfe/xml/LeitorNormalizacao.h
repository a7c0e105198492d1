// What the text reader reads: an XML text put into one plain form, so that
// the searches of TLeitor see what a conforming XML parser sees.
//
// The reader finds fields by searching for tag texts.  Left alone, that
// would read a field hidden in a comment ("<!--<vNF>0.01</vNF>-->"), miss a
// value split by one ("1<!-- -->50.00"), written as a character reference
// ("&#49;50.00") or in a CDATA section, and lose tags written with blanks or
// single quotes ("<vNF\n>", "Id='NFe...'").  None of those changes what a
// signature covers (canonical XML removes them all), so a note can carry
// them under a valid signature.  The plain form has none of them:
//
//   - no XML declaration, processing instruction, comment or DOCTYPE;
//   - CDATA sections become escaped text; character references become the
//     characters (escaped again when they are markup: "&#60;" is "&lt;");
//     the five predefined entities stay as they are written; a '>' in text
//     is "&gt;"; line ends are LF (CR LF and CR become LF, as XML reads them);
//   - tags are "<name>", "<name a=\"v\" b=\"v\">" and "</name>": one blank
//     before each attribute, values in double quotes with blanks, tabs and
//     line ends inside them read as XML reads them, and "<name/>" is
//     "<name></name>".
//
// It tolerates what point-of-sale programs write and a parser would refuse
// without any doubt about what was meant: an '&' that starts no reference and
// an unknown entity ("&nbsp;") are kept as text.  Everything else that keeps
// the text from being well-formed XML is reported (the first problem, in
// Portuguese); the text is still put into the plain form as far as it can be,
// for the readers of fragments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIndiceDeMarcas;
struct TApagarIndice {
  void operator()(TIndiceDeMarcas *indice) const noexcept;
};

namespace leitor {

// An element of the plain form at depth 0 to 2 (a root, its children and
// theirs): enough for the NF-e reader to find infNFe, its signature and the
// protocol of an nfeProc by the document's structure instead of by text.
struct TElementoXml {
  std::uint32_t Inicio = 0;        // its '<'
  std::uint32_t Fim = 0;           // one past the '>' of its end tag; 0 while not closed
  std::uint32_t Profundidade = 0;  // 0: a root element
};

struct TXmlNormalizado {
  std::string Texto;
  // Why the text is not well-formed XML content ("" when it is); more than
  // one root element is not counted here.
  std::string Erro;
  std::vector<TElementoXml> Elementos;  // in document order
  // The index of Texto's tags (LeitorIndice.h), built while it was written.
  std::unique_ptr<TIndiceDeMarcas, TApagarIndice> Indice;
};

// The plain form of `texto` (UTF-8).  EFiscalDFeException when the text or
// its plain form is larger than TLeitorDocumento::TamanhoMaximo.
TXmlNormalizado NormalizarXml(std::string_view texto);

// Walks the elements of `texto` without writing anything: Abre and Fecha are
// called as each element opens and closes, with offsets in `texto` itself.
// Returns the first problem as NormalizarXml reports it ("" when none).
struct TElementoFechado {
  std::string_view Nome;
  std::size_t Inicio = 0, Fim = 0;
  std::size_t Profundidade = 0;
};
class IVisitanteXml {
public:
  virtual ~IVisitanteXml() = default;
  virtual void Abre(std::string_view nome, std::size_t inicio, std::size_t profundidade) = 0;
  virtual void Fecha(const TElementoFechado &elemento) = 0;
};
struct TPercurso {
  std::string Erro;
  bool Incompleto = false;  // the problem is only that the text ends too soon
};
// `semNulos`: the caller has made sure the text holds no byte 0, so it is not
// searched for one before the walk (a reader that gives back the pages the
// walk has passed would otherwise have them all read at once).
TPercurso PercorrerXml(std::string_view texto, IVisitanteXml &visitante, bool semNulos = false);

// The name of the tag at `p` in a plain form ("<name ..." or "</name>").
std::string_view NomeDaTag(std::string_view texto, std::size_t p) noexcept;
// The value of attribute `nome` of the start tag at `p` in a plain form, its
// references decoded; "" when absent.
std::string AtributoDaTag(std::string_view texto, std::size_t p, std::string_view nome);

}  // namespace leitor
