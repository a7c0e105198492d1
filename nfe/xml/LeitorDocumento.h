// The text a TLeitor reads, shared by every group cut out of it, with an
// index of its tags.
//
// The reader finds groups and fields by searching for tag texts ("<ide>",
// "</det>", "<VPROD>" without regard to case), again and again over the same
// document: a 10-item NFC-e asks a thousand such questions.  Scanning the
// bytes for each made a note cost half a millisecond.  Here every tag of the
// document is read once and given a key made of its name (without case),
// whether it closes and the character after the name; the index keeps, for
// every key, the positions of the tags bearing it in document order.  A
// search for a tag looks up its key and takes the first position inside the
// stretch searched (a binary search), so its cost does not depend on the size
// of the group or of the document, and a field that is absent (most of the
// fifty an ICMS group may hold) costs one look-up.  The answers are exactly
// those of a plain text search: the index is a shortcut, never a parser.
// (TLeitor gives it texts in the plain form of LeitorNormalizacao.h, where
// there are no comments or CDATA sections to find tags in, and the index is
// built as that form is written; LeitorIndice.h.)
//
// A document is immutable once made; a reader is used by one thread at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/xml/LeitorNormalizacao.h"

// Keys of tags: the name without case and the character after the name (an
// opening tag and the closing tag of the same name share one key).  A pattern
// "<name?..." or "</name?..." with ? one of the characters that end a name
// has the key of the tags it can start at.
namespace leitor_chave {

constexpr std::array<bool, 256> TabelaDelimitadores() noexcept {
  std::array<bool, 256> t{};
  // '\0' too: the index walks names up to the terminator of the text.
  for (unsigned char c : {'>', '<', '/', ' ', ':', '\t', '\r', '\n', '\0'}) t[c] = true;
  return t;
}
inline constexpr std::array<bool, 256> kDelimitadores = TabelaDelimitadores();
constexpr bool EhDelimitador(char c) noexcept {
  return kDelimitadores[static_cast<unsigned char>(c)];
}
constexpr char Maiuscula(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
// Hash of a tag name: eight characters at a time (the index hashes every
// tag of a document, and a byte-at-a-time hash made that its slowest part).
// Letters of either case hash alike (so do a few pairs of other characters,
// which the comparison of the names then tells apart).
constexpr std::uint64_t Misturar(std::uint64_t h, std::uint64_t palavra) noexcept {
  h ^= palavra;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}
constexpr std::uint64_t Dobra(std::size_t bytes) noexcept {
  return bytes >= 8 ? 0x2020202020202020ull : ((1ull << (8 * bytes)) - 1) & 0x2020202020202020ull;
}
constexpr std::uint32_t Finalizar(std::uint64_t h) noexcept {
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}
// Little-endian words assembled byte by byte: the same value on any machine
// and at compile time.
constexpr std::uint32_t HashNome(std::string_view nome) noexcept {
  std::uint64_t h = nome.size() * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < nome.size(); i += 8) {
    const std::size_t bytes = nome.size() - i < 8 ? nome.size() - i : 8;
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < bytes; ++k)
      w |= static_cast<std::uint64_t>(static_cast<unsigned char>(nome[i + k])) << (8 * k);
    h = Misturar(h, w | Dobra(bytes));
  }
  return Finalizar(h);
}
// The same over text that can be read up to `limite` (whole words loaded
// while they fit).
std::uint32_t HashNomeNoTexto(const char *nome, std::size_t tamanho, const char *limite) noexcept;

// The name's hash is well mixed already; the delimiter only has to move it.
constexpr std::uint32_t Chave(std::uint32_t hashNome, char delim) noexcept {
  return hashNome ^ static_cast<std::uint32_t>(static_cast<unsigned char>(delim)) * 0x9E3779B1u;
}

// The bytes of a little-endian word with 'a'..'z' made upper case, all eight
// at once (bytes from 0x80 up are left alone).
constexpr std::uint64_t MaiusculasPalavra(std::uint64_t w) noexcept {
  constexpr std::uint64_t kUns = 0x0101010101010101ull;
  constexpr std::uint64_t kAltos = 0x8080808080808080ull;
  const std::uint64_t sete = w & ~kAltos;  // no byte carries into the next below
  const std::uint64_t acimaDeZ = sete + kUns * (0x7F - 'z');
  const std::uint64_t desdeA = sete + kUns * (0x80 - 'a');
  const std::uint64_t minusculas = (desdeA ^ acimaDeZ) & ~w & kAltos;
  return w - (minusculas >> 2);  // 0x20 off each
}

struct TChave {
  bool valida = false;
  bool fecha = false;  // "</": the closing tags of the key
  std::uint32_t chave = 0;
};
// The key of a pattern, or an invalid one when it has none.
TChave DoPadrao(std::string_view padrao) noexcept;

}  // namespace leitor_chave

struct TNomeCampo;

class TLeitorDocumento {
public:
  // The largest text a reader takes: far above any note the layout allows
  // (990 items, a few megabytes), low enough that a hostile file cannot make
  // the index and the model exhaust memory.  Positions fit in 32 bits.
  static constexpr std::size_t TamanhoMaximo = std::size_t{64} << 20;
  static constexpr std::size_t npos = std::string::npos;
  // EFiscalDFeException when a text of `tamanho` bytes is above the limit.
  static void ConferirTamanho(std::size_t tamanho);

  explicit TLeitorDocumento(std::string texto);
  // An XML text in the reader's plain form, with what putting it there found.
  explicit TLeitorDocumento(leitor::TXmlNormalizado xml);
  TLeitorDocumento(const TLeitorDocumento &) = delete;
  TLeitorDocumento &operator=(const TLeitorDocumento &) = delete;
  ~TLeitorDocumento();

  const std::string &Texto() const noexcept { return FTexto; }
  // Why the text is not well-formed XML ("" when it is, or when the text was
  // taken as it came); the elements near the root in the plain form.
  const std::string &ErroDeForma() const noexcept { return FErroDeForma; }
  const std::vector<leitor::TElementoXml> &Elementos() const noexcept { return FElementos; }

  // Position of the first occurrence of `padrao` lying wholly inside
  // [inicio, fim), or npos.  `semCaixa`: ASCII letters match without regard
  // to case (`padrao` must then be upper case).
  std::size_t Buscar(std::string_view padrao, std::size_t inicio, std::size_t fim,
                     bool semCaixa) const;

private:
  friend class TLeitorBuscas;
  using TIndice = TIndiceDeMarcas;
  // The first tag bearing `chave` (its closing tags when `fecha`) that
  // starts in [inicio, ultimo] and for which confere(pointer to its '<')
  // holds; npos when none.  Every match of a pattern with a key bears that
  // key, so this finds the pattern's first occurrence when `confere` compares
  // the pattern.
  template <typename Conferir>
  std::size_t BuscarPorChave(std::uint32_t chave, bool fecha, std::size_t inicio,
                             std::size_t ultimo, Conferir &&confere) const;

  const TIndice &Indice() const {
    if (!FIndice) ConstruirIndice();
    return *FIndice;
  }
  void ConstruirIndice() const;
  std::size_t BuscarSemChave(std::string_view padrao, std::size_t inicio, std::size_t ultimo,
                             bool semCaixa) const;

  std::string FTexto;
  std::string FErroDeForma;
  std::vector<leitor::TElementoXml> FElementos;
  mutable std::unique_ptr<TIndiceDeMarcas, TApagarIndice> FIndice;
};

// A stretch [inicio, fim) of a shared document: what the reader's document,
// its current group and its level table hold.  Copying one copies a pointer.
class TLeitorTexto {
public:
  static constexpr std::size_t npos = std::string::npos;

  TLeitorTexto() = default;
  // A new document holding `texto` as it is (EFiscalDFeException when larger
  // than TLeitorDocumento::TamanhoMaximo).
  explicit TLeitorTexto(std::string texto);
  // A new document holding an XML text in the reader's plain form.
  explicit TLeitorTexto(leitor::TXmlNormalizado xml);

  std::string_view View() const noexcept {
    return FDoc ? std::string_view(FDoc->Texto()).substr(FInicio, FFim - FInicio)
                : std::string_view();
  }
  std::size_t Tamanho() const noexcept { return FFim - FInicio; }
  bool Vazio() const noexcept { return FFim == FInicio; }

  // [inicio, fim) relative to this stretch, clamped to it.
  TLeitorTexto Trecho(std::size_t inicio, std::size_t fim) const noexcept;
  // `parte` as a stretch of this one when it points inside View(); an empty
  // stretch (without document) otherwise.
  TLeitorTexto TrechoDe(std::string_view parte) const noexcept;

  // [inicio, fim) of the whole document this stretch belongs to.
  TLeitorTexto DoDocumento(std::size_t inicio, std::size_t fim) const noexcept;
  // True when the stretch is its whole document.
  bool DocumentoInteiro() const noexcept {
    return FDoc && FInicio == 0 && FFim == FDoc->Texto().size();
  }

  // Search relative to this stretch (see TLeitorDocumento::Buscar); `de` is
  // where the search starts.
  std::size_t Buscar(std::string_view padrao, std::size_t de = 0, bool semCaixa = false) const;
  // Search inside [de, ate) of this stretch.
  std::size_t BuscarAte(std::string_view padrao, std::size_t de, std::size_t ate,
                        bool semCaixa = false) const;

  bool MesmoTrecho(const TLeitorTexto &outro) const noexcept {
    return FDoc == outro.FDoc && FInicio == outro.FInicio && FFim == outro.FFim;
  }
  const TLeitorDocumento *Documento() const noexcept { return FDoc.get(); }

private:
  friend class TLeitorBuscas;
  std::shared_ptr<const TLeitorDocumento> FDoc;
  std::size_t FInicio = 0;
  std::size_t FFim = 0;
};

// A field name fixed when the program is built ("xNome"_campo), with what
// reading it needs (keys of "<name>" and "</name>", upper-case form) computed
// then as well.
struct TNomeCampo {
  static constexpr std::size_t kMaximo = 40;
  char maiusculo[kMaximo] = {};
  std::size_t tamanho = 0;
  std::uint32_t hash = 0;
  std::uint32_t chave = 0;  // key of "<name>" and "</name>"
  bool simples = true;      // no character that ends a tag name inside
  const char *nome = nullptr;
  // A name of up to seven characters: the upper-case name and '>' as one
  // little-endian word, and the mask of its bytes (compared in one step).
  std::uint64_t palavra = 0;
  std::uint64_t mascara = 0;

  std::string_view Nome() const noexcept { return {nome, tamanho}; }
};

consteval TNomeCampo operator""_campo(const char *nome, std::size_t tamanho) {
  // A name the program could not read the same way as its text: refused
  // when the program is built.
  if (tamanho == 0 || tamanho > TNomeCampo::kMaximo || static_cast<unsigned char>(nome[0]) <= 32 ||
      static_cast<unsigned char>(nome[tamanho - 1]) <= 32)
    throw "nome de campo inválido";
  TNomeCampo r;
  r.nome = nome;
  r.tamanho = tamanho;
  for (std::size_t i = 0; i < tamanho; ++i) {
    r.maiusculo[i] = leitor_chave::Maiuscula(nome[i]);
    if (leitor_chave::EhDelimitador(nome[i]) || static_cast<unsigned char>(nome[i]) <= 32)
      r.simples = false;
  }
  r.hash = leitor_chave::HashNome({nome, tamanho});
  r.chave = leitor_chave::Chave(r.hash, '>');
  if (tamanho < 8) {
    for (std::size_t i = 0; i < tamanho; ++i)
      r.palavra |= static_cast<std::uint64_t>(static_cast<unsigned char>(r.maiusculo[i]))
                   << (8 * i);
    r.palavra |= static_cast<std::uint64_t>('>') << (8 * tamanho);
    r.mascara = tamanho == 7 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (tamanho + 1))) - 1;
  }
  return r;
}

// The pattern the reader searches most: "<" or "</", a tag name (which may
// carry attribute text after a blank, "det nItem=\"1\""), and one last
// character ('>', ' ' or ':'), kept in pieces so that searching needs no
// string to be built.  Its key is computed once.
class TPadraoTag {
public:
  TPadraoTag(bool fecha, std::string_view nome, char fim, bool semCaixa = false) noexcept
      : FFecha(fecha), FSemCaixa(semCaixa), FFim(fim), FNome(nome) {
    std::size_t k = 0;
    while (k < nome.size() && !leitor_chave::EhDelimitador(nome[k])) ++k;
    FHash = leitor_chave::HashNome(nome.substr(0, k));
    FParte = k;
    CalcularChave();
  }
  // A name fixed when the program is built (its hash is known already).
  TPadraoTag(bool fecha, const TNomeCampo &nome, char fim, bool semCaixa = false) noexcept
      : FFecha(fecha), FSemCaixa(semCaixa), FFim(fim), FNome(nome.Nome()) {
    if (nome.simples) {
      FHash = nome.hash;
      FParte = nome.tamanho;
    } else {
      std::size_t k = 0;
      while (k < FNome.size() && !leitor_chave::EhDelimitador(FNome[k])) ++k;
      FHash = leitor_chave::HashNome(FNome.substr(0, k));
      FParte = k;
    }
    CalcularChave();
  }
  // The same name with another last character.
  TPadraoTag ComFim(char fim) const noexcept {
    TPadraoTag r = *this;
    r.FFim = fim;
    r.CalcularChave();
    return r;
  }

  // The key ComFim(fim) has (when Chave() is valid and fim ends a name).
  std::uint32_t ChaveCom(char fim) const noexcept {
    return leitor_chave::Chave(FHash, FParte < FNome.size() ? FNome[FParte] : fim);
  }

  std::size_t Tamanho() const noexcept { return (FFecha ? 2 : 1) + FNome.size() + 1; }
  const leitor_chave::TChave &Chave() const noexcept { return FChave; }
  bool SemCaixa() const noexcept { return FSemCaixa; }
  // True when the text at `p` (Tamanho() characters at least) is the pattern.
  bool Em(const char *p) const noexcept {
    if (p[0] != '<') return false;
    std::size_t i = 1;
    if (FFecha && p[i++] != '/') return false;
    for (char c : FNome) {
      const char t = p[i++];
      if (FSemCaixa ? leitor_chave::Maiuscula(t) != leitor_chave::Maiuscula(c) : t != c)
        return false;
    }
    const char u = p[i];
    return FSemCaixa ? leitor_chave::Maiuscula(u) == leitor_chave::Maiuscula(FFim) : u == FFim;
  }
  // The pattern as one text (upper case when compared without case).
  std::string Texto() const;

private:
  void CalcularChave() noexcept {
    FChave = {};
    const char depois = FParte < FNome.size() ? FNome[FParte] : FFim;
    // A name the text's tags could continue ("<ab" then 'c') has no key.
    if (FParte == 0 || !leitor_chave::EhDelimitador(depois)) return;
    FChave.valida = true;
    FChave.fecha = FFecha;
    FChave.chave = leitor_chave::Chave(FHash, depois);
  }

  bool FFecha;
  bool FSemCaixa;
  char FFim;
  std::string_view FNome;
  std::uint32_t FHash = 0;
  std::size_t FParte = 0;  // characters of the name before any delimiter
  leitor_chave::TChave FChave;
};

// The searches of a reader: patterns of tags through the document's index.
// It keeps nothing between searches (every answer comes from the document),
// so any number of readers and stretches share one document's index.
class TLeitorBuscas {
public:
  // The same as texto.BuscarAte(padrao.Texto(), de, ate, padrao.SemCaixa()).
  std::size_t Buscar(const TLeitorTexto &texto, const TPadraoTag &padrao, std::size_t de = 0,
                     std::size_t ate = TLeitorTexto::npos) const;

  // Where "<TAG>" and "</TAG>" first occur in `texto`, names compared without
  // regard to case (npos when absent): the two searches of a field.
  struct TCampo {
    std::size_t abre = TLeitorTexto::npos;
    std::size_t fecha = TLeitorTexto::npos;
  };
  TCampo Campo(const TLeitorTexto &texto, std::string_view tag) const;
  TCampo Campo(const TLeitorTexto &texto, const TNomeCampo &tag) const;

  // False when no tag of the whole document bears the name of `abre`
  // followed by '>', ' ' or ':' (the forms a group can open with): the
  // quick answer for the many optional groups a note does not have.
  bool PodeAbrir(const TLeitorTexto &texto, const TPadraoTag &abre) const;
};
