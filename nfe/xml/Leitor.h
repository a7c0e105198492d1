// TLeitor: the text reader of the notes (TNFeR, and the signature values of
// a note just signed).
//
// It is not a DOM parser.  It holds the document as one text and finds
// groups, fields and attributes by searching for tag texts, narrowing the
// search area level by level.  Its tolerance is what the consumers rely on:
// the first occurrence wins, a missing group or field reads as empty text,
// 0 or the zero date-time, and field names match without regard to case.
// The text it holds is the document in a plain form (LeitorNormalizacao.h):
// comments and processing instructions are gone, CDATA sections and
// character references are plain text, tags are written one way, so what it
// finds is what an XML parser finds there.  It never resolves an entity or
// loads a DTD: an unknown entity such as "&xxe;" reaches the consumer as that
// text, and a DOCTYPE makes the text ill-formed (ErroDeForma).
//
//   TLeitor Leitor;
//   Leitor.SetArquivo(xml);
//   if (!Leitor.rExtrai(1, "ide").empty()) {
//     int cUF = Leitor.rCampo(tcInt, "cUF");
//     TDateTime dEmi = Leitor.rCampo(tcDatHor, "dhEmi");
//   }
//   Leitor.SetGrupo(Leitor.Arquivo());                // fields at document level
//   std::string id = Leitor.rAtributo("Id=", "infNFe");
//
// Positions are those of the original text search; texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorDocumento.h"

// The value of one field as rCampo read it.  Its kind follows the field type:
// text (tcStr decoded, tcEsp as written), integer (tcInt), number (tcDe2 ..
// tcDe10) or date-time (tcDat, tcDatHor, ...).  It converts to whatever the
// consumer stores:
//
//   std::string xNome = Leitor.rCampo(tcStr, "xNome");
//   int nNF = Leitor.rCampo(tcInt, "nNF");
//   Currency vNF = Leitor.rCampo(tcDe2, "vNF");     // exact decimal, no double
//   double vUnCom = Leitor.rCampo(tcDe10, "vUnCom");
class TValorLido {
public:
  enum class TTipo : std::uint8_t { Texto, Inteiro, Numero, DataHora };

  TValorLido() = default;
  static TValorLido DeTexto(std::string texto);
  static TValorLido DeInteiro(int valor);
  // `normalizado` is the output of leitor::NormalizarNumero, or "" for 0.
  static TValorLido DeNumero(std::string normalizado);
  static TValorLido DeDataHora(TDateTime valor);

  TTipo Tipo() const noexcept { return FTipo; }

  // Text: the text.  Integer: its decimal form.  Number: its shortest form
  // ("12.5", "1", "0").  Date-time: "" when 0, else yyyy-mm-ddThh:nn:ss.
  std::string Texto() const;
  // Integer: the value.  Number: rounded to the nearest integer (ties to
  // even), 0 outside int32.  Text: the strict integer it holds, else 0.
  // Date-time: the whole days.
  int Inteiro() const noexcept;
  double Real() const noexcept;
  Currency Moeda() const noexcept;
  TDateTime DataHora() const noexcept;

  operator std::string() const & { return Texto(); }
  operator std::string() && { return FTipo == TTipo::Texto ? std::move(FTexto) : Texto(); }
  operator int() const noexcept { return Inteiro(); }
  operator double() const noexcept { return Real(); }
  operator Currency() const noexcept { return Moeda(); }

private:
  TTipo FTipo = TTipo::Texto;
  std::string FTexto;  // text, or the normalised number
  int FInteiro = 0;
  TDateTime FDataHora = 0;
};

class TLeitor {
public:
  static constexpr int NiveisMaximos = 10;

  TLeitor() = default;

  // The whole document, in the plain form.
  std::string_view Arquivo() const noexcept { return FArquivo.View(); }
  void SetArquivo(std::string texto);
  // Why the document's text is not well-formed XML ("" when it is): readers
  // of whole documents refuse it, readers of fragments may go on.
  const std::string &ErroDeForma() const noexcept;
  // The document as a shared stretch: lets a consumer put a document back
  // (or read a stretch of another one) without copying it.
  const TLeitorTexto &ArquivoTexto() const noexcept { return FArquivo; }
  void SetArquivo(const TLeitorTexto &texto) noexcept { FArquivo = texto; }

  // The text rCampo, rCampoCNPJCPF and rAtributo search.
  std::string_view Grupo() const noexcept { return GrupoTexto().View(); }
  // A text equal to the document's shares it (SetGrupo(Leitor.Arquivo())
  // does not copy the document again).
  void SetGrupo(std::string_view texto);
  const TLeitorTexto &GrupoTexto() const noexcept {
    return FGrupoNivel >= 0 ? FNivel[static_cast<std::size_t>(FGrupoNivel)] : FGrupo;
  }
  void SetGrupo(const TLeitorTexto &texto) noexcept {
    FGrupo = texto;
    FGrupoNivel = -1;
  }

  // Entry `nivel` (0..10) of the level table; 0 is the document as of the
  // last rExtrai.  EListError outside the table.
  std::string_view Nivel(int nivel) const;
  const TLeitorTexto &NivelTexto(int nivel) const;

  // Reads a file (bytes decoded by leitor::DecodificarBytesXml), never more
  // than TLeitorDocumento::TamanhoMaximo bytes (LeitorEntrada.h).  Returns
  // true; a file that cannot be read raises EFiscalDFeException with the
  // path and the reason.
  bool CarregarArquivo(const std::filesystem::path &CaminhoArquivo);
  // The rest of the stream, decoded like a file.
  bool CarregarArquivo(std::istream &Stream);

  // Extracts the item-th group that opens with TagInicio and closes with
  // TagFim (TagInicio when empty) from level nivel-1, stores it as level
  // nivel and as Grupo and returns it; empty when not found (the level then
  // keeps its previous text).  Tag names are exact: case counts.  nivel must
  // be 1..10 (EListError otherwise).
  std::string rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim = {},
                      int item = 1);
  // rExtrai without the copy: true when a group was found (it is Grupo()).
  bool Extrair(int nivel, std::string_view TagInicio, std::string_view TagFim = {}, int item = 1);
  // The same for one tag name fixed when the program is built:
  // Extrair(2, "prod"_campo), Extrair(1, "dup"_campo, k).
  bool Extrair(int nivel, const TNomeCampo &Tag, int item = 1);

  // The content of element TAG in Grupo (name without regard to case),
  // converted by Tipo.  A TAGparada whose opening tag comes before TAG makes
  // the field empty.  Malformed dates raise EConvertError; tcBoolStr,
  // tcStrOrig and tcNumStr raise EFiscalDFeException ("Tag <X> com conteúdo
  // inválido. ...").
  TValorLido rCampo(TpcnTipoCampo Tipo, std::string_view TAG,
                    std::string_view TAGparada = {}) const;
  // The same for a name fixed when the program is built: rCampo(tcStr,
  // "xNome"_campo) skips the work of looking at the name on every call.
  TValorLido rCampo(TpcnTipoCampo Tipo, const TNomeCampo &TAG) const;
  // The content of element TAG in Grupo, trimmed and not converted: a view
  // into the document, valid while the reader keeps it.
  std::string_view ConteudoDe(const TNomeCampo &TAG) const;
  // CNPJ, or CPF when CNPJ is blank.
  std::string rCampoCNPJCPF(std::string_view TAGparada = {}) const;
  // The value of attribute Atributo ("versao" or "versao=") found in Grupo at
  // or after the first occurrence of the text Tag; empty when absent or not
  // quoted.
  std::string rAtributo(std::string_view Atributo, std::string_view Tag) const;

  // The first occurrence of `padrao` in `texto` from `de` on (npos when
  // none), through the document's index of tags.
  std::size_t Buscar(const TLeitorTexto &texto, std::string_view padrao, std::size_t de = 0) const {
    return texto.Buscar(padrao, de);
  }

  // 1-based position of the last occurrence of SubStr in S, 0 when none.
  static int PosLast(std::string_view SubStr, std::string_view S) noexcept;

private:
  // Content of element TAG in Grupo: the stretch between its tags, trimmed.
  std::string_view ConteudoCampo(std::string_view TAG, std::string_view TAGparada) const;
  std::string_view Conteudo(std::size_t abre, std::size_t fecha, bool comParada, std::size_t parada,
                            std::size_t tamanhoTag) const;
  TValorLido Converter(TpcnTipoCampo Tipo, std::string_view TAG, std::string_view conteudo) const;
  std::size_t PularItens(int nivel, const TPadraoTag &fecha, std::size_t tamanhoTagFim,
                         std::string_view TagFim, int item);
  bool Extrair(int nivel, const TPadraoTag &abre, const TPadraoTag &fecha,
               std::size_t tamanhoTagFim, std::string_view TagFim, int item);

  TLeitorTexto FArquivo;
  // Grupo is the level last extracted (FGrupoNivel) or a text of its own;
  // sharing the level's entry saves a copy per group.
  TLeitorTexto FGrupo;
  int FGrupoNivel = -1;
  TLeitorBuscas FBuscas;
  std::array<TLeitorTexto, NiveisMaximos + 1> FNivel;

  // Reading the k-th group of a list asks for the (k-1) groups before it to
  // be skipped again; remembering, per level, where the last call stopped
  // keeps reading a list (and the lists nested in its items) linear instead
  // of quadratic in its length.
  struct TUltimoSalto {
    TLeitorTexto fonte;
    std::string tagFim;
    int saltos = 0;
    std::size_t posicao = 0;
  };
  std::array<TUltimoSalto, NiveisMaximos + 1> FUltimoSalto;
};
