#include "nfe/xml/LeitorNormalizacao.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "nfe/model/FiscalException.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorDocumento.h"
#include "nfe/xml/LeitorIndice.h"

namespace leitor {
namespace {

// 1: may start an XML name; 2: may continue one.  Bytes from 0x80 up are
// parts of UTF-8 letters.
constexpr std::array<std::uint8_t, 256> TabelaDeNomes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool inicio =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool parte = inicio || (c >= '0' && c <= '9') || c == '-' || c == '.';
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((inicio ? 1 : 0) | (parte ? 2 : 0));
  }
  return t;
}
constexpr auto kNomes = TabelaDeNomes();
inline bool IniciaNome(char c) noexcept {
  return kNomes[static_cast<unsigned char>(c)] & 1;
}
inline bool ContinuaNome(char c) noexcept {
  return kNomes[static_cast<unsigned char>(c)] & 2;
}
inline bool Branco(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the XML name that starts at t[i]: the first byte at or after i
// that cannot be part of one.
inline std::size_t FimDoNome(const char *t, std::size_t i, std::size_t n) noexcept {
  while (i < n && ContinuaNome(t[i])) ++i;
  return i;
}

// A tag name as the index of tags keys it: the hash of the name up to its
// first ':' (LeitorDocumento.h), and whether there is a ':' (a prefix).
struct TNomeIndice {
  std::uint32_t Hash = 0;
  bool Prefixo = false;
  bool Valido = false;  // false: the tag has no key ("<:a>")
};

TNomeIndice NomeIndice(std::string_view nome, const char *fimDoTexto) noexcept {
  TNomeIndice r;
  std::size_t parte = nome.size();
  for (std::size_t k = 0; k < nome.size(); ++k)
    if (nome[k] == ':') {
      parte = k;
      r.Prefixo = true;
      break;
    }
  if (parte == 0) return r;
  r.Hash = leitor_chave::HashNomeNoTexto(nome.data(), parte, fimDoTexto);
  r.Valido = true;
  return r;
}

// FimDoNome, and the name's key when it comes for free.  Letters (and the
// bytes of UTF-8 letters) are passed eight at a time, and a name of fewer
// than eight letters, most of a note's, is hashed from the word its end was
// found in: a byte-by-byte loop would end at a different place for every
// name, a branch the processor cannot guess, and names are what a note is
// made of.
inline std::size_t FimEChaveDoNome(const char *t, std::size_t i, std::size_t n,
                                   TNomeIndice &chave) noexcept {
  chave.Valido = false;
  if constexpr (std::endian::native == std::endian::little) {
    if (i + 8 <= n) {
      constexpr std::uint64_t kUns = 0x0101010101010101ull, kAltos = 0x8080808080808080ull;
      std::uint64_t w;
      std::memcpy(&w, t + i, 8);
      const std::uint64_t sete = (w | kUns * 0x20) & ~kAltos;
      const std::uint64_t desdeA = (sete + kUns * (0x80 - 'a')) & kAltos;
      const std::uint64_t ateZ = ~(sete + kUns * (0x7F - 'z')) & kAltos;
      const std::uint64_t outros = ~((desdeA & ateZ) | (w & kAltos)) & kAltos;
      if (outros == 0) return FimDoNome(t, i + 8, n);
      const auto k = static_cast<std::size_t>(std::countr_zero(outros) / 8);
      if (k == 0 || ContinuaNome(t[i + k])) return FimDoNome(t, i + k, n);
      const std::uint64_t bytes = (std::uint64_t{1} << (8 * k)) - 1;
      chave.Hash = leitor_chave::Finalizar(
          leitor_chave::Misturar(k * 0x9E3779B97F4A7C15ull, (w & bytes) | leitor_chave::Dobra(k)));
      chave.Valido = true;
      return i + k;
    }
  }
  return FimDoNome(t, i, n);
}

// Two names, compared without a library call (most are a few bytes).
inline bool MesmoNome(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The characters that end a run of plain text: markup, references, a '>'
// (escaped in the plain form), a CR (line ends become LF) and the byte 0.
constexpr std::array<bool, 256> TabelaEspeciais() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'<', '&', '>', '\r', '\0'}) t[c] = true;
  return t;
}
constexpr auto kEspeciais = TabelaEspeciais();

// The values of a note are short: the first bytes are looked at one by one,
// longer texts sixteen at a time.
std::size_t ProximoEspecial(const char *t, std::size_t i, std::size_t n) noexcept {
  for (const std::size_t curto = std::min(n, i + 16); i < curto; ++i)
    if (kEspeciais[static_cast<unsigned char>(t[i])]) return i;
#if defined(__SSE2__)
  const __m128i menor = _mm_set1_epi8('<'), ecomercial = _mm_set1_epi8('&'),
                maior = _mm_set1_epi8('>'), cr = _mm_set1_epi8('\r'), nulo = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
    const __m128i m =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, menor), _mm_cmpeq_epi8(b, ecomercial)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, maior), _mm_cmpeq_epi8(b, cr)),
                                  _mm_cmpeq_epi8(b, nulo)));
    const auto mascara = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mascara != 0) return i + static_cast<std::size_t>(std::countr_zero(mascara));
  }
#endif
  while (i < n && !kEspeciais[static_cast<unsigned char>(t[i])]) ++i;
  return i;
}

// Writes the plain form and keeps the elements near the root.  The text is
// written through a pointer into a buffer sized from the input (a plain form
// rarely outgrows it): appending to a string tag by tag cost as much as
// reading the tags.
class TEscritaNormalizada {
public:
  // `fimDoTexto`: where the text read ends (names are hashed from it a word
  // at a time up to there).
  TEscritaNormalizada(TXmlNormalizado &r, std::size_t previsto, const char *fimDoTexto)
      : FR(r), FFimDoTexto(fimDoTexto) {
    FR.Texto.resize(previsto + previsto / 8 + 64);
    FInicio = FP = FR.Texto.data();
    FLimite = FInicio + FR.Texto.size();
    FR.Elementos.reserve(64);
    FR.Indice.reset(new TIndiceDeMarcas(previsto));
  }
  static constexpr bool Escreve = true;
  void Texto(std::string_view s) {
    if (static_cast<std::size_t>(FLimite - FP) < s.size()) Crescer(s.size());
    std::memcpy(FP, s.data(), s.size());
    FP += s.size();
  }
  void Car(char c) {
    if (FP == FLimite) Crescer(1);
    *FP++ = c;
  }
  std::size_t Tamanho() const noexcept { return static_cast<std::size_t>(FP - FInicio); }
  void Cortar(std::size_t tamanho) { FP = FInicio + tamanho; }
  void Terminar() { FR.Texto.resize(Tamanho()); }
  // A tag of the plain form at `saida`: its name's key and the character
  // after the name there ('>' or the blank before an attribute).
  void Etiqueta(std::size_t saida, const TNomeIndice &nome, bool fecha, char depois) {
    if (!nome.Valido) {
      FR.Indice->Marca(static_cast<std::uint32_t>(saida));
      return;
    }
    FR.Indice->Marca(static_cast<std::uint32_t>(saida),
                     leitor_chave::Chave(nome.Hash, nome.Prefixo ? ':' : depois), fecha);
  }
  const char *FimDoTexto() const noexcept { return FFimDoTexto; }
  void Concluir() { FR.Indice->Concluir(); }
  // `saida`: where the element's '<' was written.
  void Abre(std::string_view, std::size_t, std::size_t profundidade, std::size_t saida) {
    if (profundidade <= 2)
      FR.Elementos.push_back(
          {static_cast<std::uint32_t>(saida), 0, static_cast<std::uint32_t>(profundidade)});
  }
  // `saida`: one past the '>' of the element's end tag.
  void Fecha(std::string_view, std::size_t, std::size_t, std::size_t profundidade,
             std::size_t saida) {
    if (profundidade > 2) return;
    for (auto it = FR.Elementos.rbegin(); it != FR.Elementos.rend(); ++it)
      if (it->Profundidade == profundidade && it->Fim == 0) {
        it->Fim = static_cast<std::uint32_t>(saida);
        break;
      }
  }

private:
  void Crescer(std::size_t mais) {
    const std::size_t tamanho = Tamanho();
    FR.Texto.resize(std::max(FR.Texto.size() * 2, tamanho + mais + 64));
    FInicio = FR.Texto.data();
    FP = FInicio + tamanho;
    FLimite = FInicio + FR.Texto.size();
  }

  TXmlNormalizado &FR;
  const char *FFimDoTexto;
  char *FInicio, *FP, *FLimite;
};

// Writes nothing; tells a visitor about the elements.
class TSoPercurso {
public:
  explicit TSoPercurso(IVisitanteXml &v) : FV(v) {}
  static constexpr bool Escreve = false;
  void Texto(std::string_view) noexcept {}
  void Car(char) noexcept {}
  std::size_t Tamanho() const noexcept { return 0; }
  void Cortar(std::size_t) noexcept {}
  void Terminar() noexcept {}
  void Etiqueta(std::size_t, const TNomeIndice &, bool, char) noexcept {}
  const char *FimDoTexto() const noexcept { return nullptr; }
  void Concluir() noexcept {}
  void Abre(std::string_view nome, std::size_t inicio, std::size_t profundidade, std::size_t) {
    FV.Abre(nome, inicio, profundidade);
  }
  void Fecha(std::string_view nome, std::size_t inicio, std::size_t fim, std::size_t profundidade,
             std::size_t) {
    FV.Fecha({nome, inicio, fim, profundidade});
  }

private:
  IVisitanteXml &FV;
};

template <class Escrita>
class TAnalisador {
public:
  TAnalisador(std::string_view texto, Escrita &escrita) : T(texto), E(escrita) {
    FPilha.resize(32);
    FAtributos.reserve(8);
  }

  // `semNulos`: the caller knows the text holds no byte 0.
  void Executar(bool semNulos = false) {
    if (!semNulos) ConferirNulos();
    const std::size_t n = T.size();
    const char *t = T.data();
    std::size_t i = 0;
    while (i < n) {
      const char c = t[i];
      if (c == '<') {  // tags written as they are add nothing to the plain form
        i = MarcaSimples(i);
        continue;
      }
      if (!kEspeciais[static_cast<unsigned char>(c)]) {
        const std::size_t j = ProximoEspecial(t, i + 1, n);
        if ((FAltura == 0)) ForaDaRaiz(i, j);
        i = j;
        continue;
      }
      switch (c) {
        case '&':
          if ((FAltura == 0)) ForaDaRaiz(i, i + 1);
          i = Referencia(i);
          break;
        case '>':
          if ((FAltura == 0)) ForaDaRaiz(i, i + 1);
          Substituir(i, i + 1, "&gt;");
          ++i;
          break;
        case '\r': {
          const std::size_t fim = (i + 1 < n && t[i + 1] == '\n') ? i + 2 : i + 1;
          Substituir(i, fim, "\n");
          i = fim;
          break;
        }
        default:  // a byte 0, already reported
          Substituir(i, i + 1, "");
          ++i;
          break;
      }
      if (AcimaDoLimite(i)) return;
    }
    if (FParou) return;
    Copiar(n);
    if (AcimaDoLimite(n)) return;
    E.Terminar();
    FNoFim = true;
    if (FAltura != 0) {
      const std::string nome(FPilha[0].Nome);
      Falha(n,
            "XML incompleto: o elemento <" + nome +
                "> não foi fechado (o texto termina antes de </" + nome + ">)",
            TFalha::Incompleto);
    } else if (FFechados == 0) {
      Falha(n, "XML incompleto: nenhum elemento encontrado no documento", TFalha::Incompleto);
    }
  }

  std::string Erro;
  bool Incompleto = false;

private:
  struct TAberto {
    std::string_view Nome;
    std::size_t Inicio;
    TNomeIndice Chave;  // for the index: an end tag's key is its start tag's
  };

  void Empilhar(const TAberto &aberto) {
    if (FAltura == FPilha.size()) FPilha.resize(FPilha.size() * 2);
    FPilha[FAltura++] = aberto;
  }

  // The key of a name whose hash did not come with its end.
  TNomeIndice ChaveDe(std::string_view nome) const noexcept {
    if constexpr (!Escrita::Escreve) return {};
    return NomeIndice(nome, E.FimDoTexto());
  }

  // Escaped markup makes the plain form longer than the text: a text that
  // grows past the limit is no note (and is not kept whole).
  bool AcimaDoLimite(std::size_t i) {
    if constexpr (Escrita::Escreve) {
      if (SaidaEm(i) > TLeitorDocumento::TamanhoMaximo) {
        Copiar(i);
        E.Cortar(TLeitorDocumento::TamanhoMaximo);
        E.Terminar();
        Falha(i,
              "O documento XML passa de " + std::to_string(TLeitorDocumento::TamanhoMaximo) +
                  " bytes, o limite do leitor",
              TFalha::Recusado);
        FParou = true;
        return true;
      }
    }
    return false;
  }

  // --- writing: the text is copied as it is up to where it changes --------------

  // The plain form of T[0, FCopiado) is written; what follows is copied only
  // when something after it must be written differently.
  void Copiar(std::size_t ate) {
    if constexpr (Escrita::Escreve) {
      if (ate > FCopiado) E.Texto(T.substr(FCopiado, ate - FCopiado));
    }
    FCopiado = ate;
  }
  // T[de, ate) is written as `por`.
  void Substituir(std::size_t de, std::size_t ate, std::string_view por) {
    Copiar(de);
    E.Texto(por);
    FCopiado = ate;
  }
  // Where T[i] lands in the plain form (T[FCopiado, i) is copied as it is).
  std::size_t SaidaEm(std::size_t i) const { return E.Tamanho() + (i - FCopiado); }

  // --- problems --------------------------------------------------------------------

  // MalFormado messages say where (the line); the others say enough.
  enum class TFalha { MalFormado, Incompleto, Recusado };
  void Falha(std::size_t pos, const std::string &mensagem, TFalha tipo = TFalha::MalFormado) {
    if (!Erro.empty()) return;
    // A text cut inside an element is told by the element it leaves open
    // (at the end of Executar).
    if (tipo == TFalha::Incompleto && FAltura != 0 && !FNoFim) return;
    Incompleto = tipo == TFalha::Incompleto;
    if (tipo != TFalha::MalFormado) {
      Erro = mensagem;
      return;
    }
    std::size_t linha = 1;
    for (std::size_t k = 0; k < pos && k < T.size(); ++k)
      if (T[k] == '\n') ++linha;
    Erro = "XML mal formado (linha " + std::to_string(linha) + "): " + mensagem;
  }

  // Up to 40 characters of the text from `p`, for messages.
  std::string Trecho(std::size_t p) const {
    std::string s(T.substr(p, 40));
    for (char &c : s)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    return p + 40 < T.size() ? s + "..." : s;
  }

  // Text [i, j) outside every element: only blanks may lie there.
  void ForaDaRaiz(std::size_t i, std::size_t j) {
    for (std::size_t k = i; k < j && Erro.empty(); ++k)
      if (!Branco(T[k])) Falha(k, "texto fora do elemento raiz: " + Trecho(k));
  }

  // Bytes 0 that only pad the end of a file are left out.  One with anything
  // after it is refused: an XML parser stops there, so what follows would be
  // read by this reader and by no parser (nor by a signature's verifier).
  void ConferirNulos() {
    const void *nulo = std::memchr(T.data(), 0, T.size());
    if (!nulo) return;
    const std::size_t p = static_cast<std::size_t>(static_cast<const char *>(nulo) - T.data());
    std::size_t k = p;
    while (k < T.size() && (T[k] == '\0' || Branco(T[k]))) ++k;
    if (k == T.size())
      T = T.substr(0, p);
    else
      Falha(p, "byte nulo (0x00) na posição " + std::to_string(p) + ", seguido de mais texto");
  }

  // --- text ------------------------------------------------------------------------

  // Text written as the plain form writes it: & < > escaped, line ends LF.
  void EscreverEscapado(std::string_view s) {
    if constexpr (!Escrita::Escreve) return;
    std::size_t inicio = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
      const char *troca = nullptr;
      switch (s[k]) {
        case '&':
          troca = "&amp;";
          break;
        case '<':
          troca = "&lt;";
          break;
        case '>':
          troca = "&gt;";
          break;
        case '\r':
          troca = (k + 1 < s.size() && s[k + 1] == '\n') ? "" : "\n";
          break;
        default:
          break;
      }
      if (!troca) continue;
      E.Texto(s.substr(inicio, k - inicio));
      E.Texto(troca);
      inicio = k + 1;
    }
    E.Texto(s.substr(inicio));
  }

  // A character from a reference, as text (`atributo` false) or inside a
  // double-quoted attribute value.
  void EscreverCaractere(char32_t c, bool atributo) {
    if constexpr (!Escrita::Escreve) return;
    switch (c) {
      case U'&':
        E.Texto("&amp;");
        return;
      case U'<':
        E.Texto("&lt;");
        return;
      case U'>':
        E.Texto("&gt;");
        return;
      case U'\r':
        E.Texto("&#13;");
        return;
      case U'"':
        E.Texto(atributo ? "&quot;" : "\"");
        return;
      case U'\t':
        E.Texto(atributo ? "&#9;" : "\t");
        return;
      case U'\n':
        E.Texto(atributo ? "&#10;" : "\n");
        return;
      default:
        break;
    }
    std::string utf8;
    AcrescentarUtf8(utf8, c);
    E.Texto(utf8);
  }

  // A reference at T[i] == '&'.  In text (`atributo` false) what needs no
  // change stays to be copied; inside a tag being written every piece is
  // written.
  std::size_t Referencia(std::size_t i, bool atributo = false) {
    const TReferenciaXml r = LerReferenciaXml(T, i);
    switch (r.Tipo) {
      case TReferenciaXml::TTipo::Predefinida:
        if (atributo) {
          if (r.Codigo == U'\'')
            E.Car('\'');
          else
            E.Texto(T.substr(i, r.Fim - i));
        }
        return r.Fim;
      case TReferenciaXml::TTipo::Caractere:
        if (!atributo) Copiar(i);
        EscreverCaractere(r.Codigo, atributo);
        if (!atributo) FCopiado = r.Fim;
        return r.Fim;
      case TReferenciaXml::TTipo::Invalida:
        Falha(i, "referência a um caractere que o XML não admite: " +
                     std::string(T.substr(i, r.Fim - i)));
        break;
      case TReferenciaXml::TTipo::Nenhuma:
        break;
    }
    // An '&' that starts no reference (or an entity XML does not define):
    // kept as text.
    if (atributo)
      E.Texto("&amp;");
    else
      Substituir(i, i + 1, "&amp;");
    return i + 1;
  }

  // --- markup ----------------------------------------------------------------------

  // "<name>" and "</name>", most of the tags of a note, stay as they are;
  // anything else goes through Marca.
  std::size_t MarcaSimples(std::size_t i) {
    const char *t = T.data();
    const std::size_t n = T.size();
    const bool fecha = i + 1 < n && t[i + 1] == '/';
    const std::size_t inicioNome = i + 1 + (fecha ? 1 : 0);
    if (inicioNome >= n || !IniciaNome(t[inicioNome])) return MarcaComLimite(i);
    TNomeIndice chave;
    const std::size_t k = FimEChaveDoNome(t, inicioNome, n, chave);
    if (k >= n || t[k] != '>') return MarcaComLimite(i);
    const std::string_view nome(t + inicioNome, k - inicioNome);
    if (fecha) {
      Fechar(nome, i, k + 1, SaidaEm(i));
    } else {
      if (!chave.Valido) chave = ChaveDe(nome);
      E.Etiqueta(SaidaEm(i), chave, false, '>');
      Abre(nome, i, chave);
    }
    return k + 1;
  }

  // Any other markup, which may write more than it reads.
  std::size_t MarcaComLimite(std::size_t i) {
    const std::size_t k = Marca(i);
    return AcimaDoLimite(k) ? T.size() : k;  // FParou: nothing more is read
  }

  std::size_t Marca(std::size_t i) {
    const std::size_t n = T.size();
    if (i + 1 >= n) return MarcaIncompleta(i);
    const char d = T[i + 1];
    if (d == '/') return Fechamento(i);
    if (d == '?') {
      const std::size_t f = T.find("?>", i + 2);
      if (f == std::string_view::npos) {
        Falha(i, "XML incompleto: instrução de processamento sem \"?>\": " + Trecho(i),
              TFalha::Incompleto);
        Substituir(i, n, "");
        return n;
      }
      Substituir(i, f + 2, "");
      return f + 2;
    }
    if (d == '!') {
      const std::string_view resto = T.substr(i);
      if (resto.starts_with("<!--")) {
        const std::size_t f = T.find("-->", i + 4);
        if (f == std::string_view::npos) {
          Falha(i, "XML incompleto: comentário sem \"-->\": " + Trecho(i), TFalha::Incompleto);
          Substituir(i, n, "");
          return n;
        }
        Substituir(i, f + 3, "");
        return f + 3;
      }
      if (resto.starts_with("<![CDATA[")) {
        if ((FAltura == 0)) ForaDaRaiz(i, i + 1);
        const std::size_t f = T.find("]]>", i + 9);
        Copiar(i);
        if (f == std::string_view::npos) {
          Falha(i, "XML incompleto: seção CDATA sem \"]]>\": " + Trecho(i), TFalha::Incompleto);
          EscreverEscapado(T.substr(i + 9));
          FCopiado = n;
          return n;
        }
        EscreverEscapado(T.substr(i + 9, f - i - 9));
        FCopiado = f + 3;
        return f + 3;
      }
      if (resto.starts_with("<!DOCTYPE")) {
        // A DTD changes what a parser reads (entities, default attributes),
        // which the reader cannot follow: the same refusal as the parser's.
        Falha(i, "Documento com DOCTYPE (DTD) não é aceito", TFalha::Recusado);
        const std::size_t f = FimDoDoctype(i);
        Substituir(i, f, "");
        return f;
      }
      return MarcaMalEscrita(i, "marcação \"<!\" desconhecida: " + Trecho(i));
    }
    if (IniciaNome(d)) return Abertura(i);
    return MarcaMalEscrita(i, "'<' que não abre uma marca: " + Trecho(i));
  }

  // The end of a DOCTYPE: its '>' outside quotes and outside the internal
  // subset.
  std::size_t FimDoDoctype(std::size_t i) const {
    const std::size_t n = T.size();
    char aspas = 0;
    int colchetes = 0;
    for (std::size_t k = i + 9; k < n; ++k) {
      const char c = T[k];
      if (aspas) {
        if (c == aspas) aspas = 0;
      } else if (c == '"' || c == '\'') {
        aspas = c;
      } else if (c == '[') {
        ++colchetes;
      } else if (c == ']') {
        --colchetes;
      } else if (c == '>' && colchetes <= 0) {
        return k + 1;
      }
    }
    return n;
  }

  // What was written of a tag at T[i] that turns out not to be one goes.
  void DesfazerMarca(std::size_t i) {
    if (FCopiado > i) {
      E.Cortar(FSaidaDaMarca);
      FCopiado = i;
    }
  }

  // A '<' whose markup the text ends before closing.
  std::size_t MarcaIncompleta(std::size_t i) {
    Falha(i, "XML incompleto: o texto termina dentro da marca " + Trecho(i), TFalha::Incompleto);
    DesfazerMarca(i);
    Copiar(i);
    EscreverEscapado(T.substr(i));
    FCopiado = T.size();
    return T.size();
  }

  // Markup the reader cannot take: its '<' becomes text and reading goes on
  // after it.
  std::size_t MarcaMalEscrita(std::size_t i, const std::string &motivo) {
    Falha(i, motivo);
    DesfazerMarca(i);
    Substituir(i, i + 1, "&lt;");
    return i + 1;
  }

  // A tag [i, ...) written anew: what comes before it is copied first.
  void ComecarMarca(std::size_t i) {
    Copiar(i);
    FSaidaDaMarca = E.Tamanho();
    FCopiado = T.size();  // nothing is copied until the tag is done
  }

  std::size_t Fechamento(std::size_t i) {
    const std::size_t n = T.size();
    std::size_t k = i + 2;
    if (k >= n) return MarcaIncompleta(i);
    if (!IniciaNome(T[k]))
      return MarcaMalEscrita(i, "marca de fechamento mal escrita: " + Trecho(i));
    k = FimDoNome(T.data(), k, n);
    const std::string_view nome = T.substr(i + 2, k - i - 2);
    while (k < n && Branco(T[k])) ++k;
    if (k >= n) return MarcaIncompleta(i);
    if (T[k] != '>') return MarcaMalEscrita(i, "marca de fechamento mal escrita: " + Trecho(i));
    ++k;
    Copiar(i);
    const std::size_t saida = E.Tamanho();
    E.Texto("</");
    E.Texto(nome);
    E.Car('>');
    FCopiado = k;
    Fechar(nome, i, k, saida);
    return k;
  }

  // The end tag T[i, fim) of `nome`, written at `saida` or to be copied there.
  [[gnu::always_inline]] void Fechar(std::string_view nome, std::size_t i, std::size_t fim,
                                     std::size_t saida) {
    const bool confere = FAltura != 0 && MesmoNome(FPilha[FAltura - 1].Nome, nome);
    E.Etiqueta(saida, confere ? FPilha[FAltura - 1].Chave : ChaveDe(nome), true, '>');
    if ((FAltura == 0)) {
      Falha(i, "</" + std::string(nome) + "> sem elemento aberto");
    } else if (!MesmoNome(FPilha[FAltura - 1].Nome, nome)) {
      Falha(i, "</" + std::string(nome) + "> fecha o elemento <" +
                   std::string(FPilha[FAltura - 1].Nome) + ">");
    } else {
      const TAberto aberto = FPilha[FAltura - 1];
      --FAltura;
      ++FFechados;
      E.Fecha(nome, aberto.Inicio, fim, FAltura, SaidaEm(fim));
    }
  }

  [[gnu::always_inline]] void Abre(std::string_view nome, std::size_t i, const TNomeIndice &chave) {
    E.Abre(nome, i, FAltura, SaidaEm(i));
    Empilhar({nome, i, chave});
  }

  // A start tag with attributes, blanks or "/>": written anew.
  std::size_t Abertura(std::size_t i) {
    const std::size_t n = T.size();
    std::size_t k = FimDoNome(T.data(), i + 1, n);
    ComecarMarca(i);
    if (k >= n) return MarcaIncompleta(i);
    const std::string_view nome = T.substr(i + 1, k - i - 1);
    E.Car('<');
    E.Texto(nome);
    FAtributos.clear();
    bool vazio = false;
    while (true) {
      const std::size_t antesDoBranco = k;
      while (k < n && Branco(T[k])) ++k;
      if (k >= n) return MarcaIncompleta(i);
      if (T[k] == '>') {
        ++k;
        break;
      }
      if (T[k] == '/') {
        if (k + 1 >= n) return MarcaIncompleta(i);
        if (T[k + 1] != '>')
          return MarcaMalEscrita(i, "marca <" + std::string(nome) + "> mal escrita");
        vazio = true;
        k += 2;
        break;
      }
      if (k == antesDoBranco || !IniciaNome(T[k]))
        return MarcaMalEscrita(i, "marca <" + std::string(nome) + "> mal escrita");
      const std::size_t inicioAtributo = k;
      k = FimDoNome(T.data(), k, n);
      const std::string_view atributo = T.substr(inicioAtributo, k - inicioAtributo);
      while (k < n && Branco(T[k])) ++k;
      if (k >= n) return MarcaIncompleta(i);
      if (T[k] != '=')
        return MarcaMalEscrita(i, "o atributo " + std::string(atributo) + " da marca <" +
                                      std::string(nome) + "> não tem valor");
      ++k;
      while (k < n && Branco(T[k])) ++k;
      if (k >= n) return MarcaIncompleta(i);
      const char aspas = T[k];
      if (aspas != '"' && aspas != '\'')
        return MarcaMalEscrita(i, "o valor do atributo " + std::string(atributo) + " da marca <" +
                                      std::string(nome) + "> não está entre aspas");
      const std::size_t inicioValor = k + 1;
      const std::size_t fimValor = T.find(aspas, inicioValor);
      if (fimValor == std::string_view::npos) return MarcaIncompleta(i);
      const std::string_view valor = T.substr(inicioValor, fimValor - inicioValor);
      if (valor.find('<') != std::string_view::npos)
        return MarcaMalEscrita(i, "'<' no valor do atributo " + std::string(atributo) +
                                      " da marca <" + std::string(nome) + ">");
      for (std::string_view outro : FAtributos)
        if (MesmoNome(outro, atributo))
          return MarcaMalEscrita(i, "atributo " + std::string(atributo) + " repetido na marca <" +
                                        std::string(nome) + ">");
      FAtributos.push_back(atributo);
      E.Car(' ');
      E.Texto(atributo);
      E.Texto("=\"");
      ValorDeAtributo(inicioValor, fimValor);
      E.Car('"');
      k = fimValor + 1;
    }
    E.Car('>');
    FCopiado = k;
    const TNomeIndice chave = ChaveDe(nome);
    E.Etiqueta(FSaidaDaMarca, chave, false, FAtributos.empty() ? '>' : ' ');
    E.Abre(nome, i, FAltura, FSaidaDaMarca);
    Empilhar({nome, i, chave});
    if (vazio) {
      const std::size_t saida = E.Tamanho();
      E.Texto("</");
      E.Texto(nome);
      E.Car('>');
      Fechar(nome, i, k, saida);
    }
    return k;
  }

  // The value as XML reads it (blanks, tabs and line ends become blanks,
  // references are decoded), written between double quotes.
  void ValorDeAtributo(std::size_t i, std::size_t fim) {
    std::size_t inicio = i;
    while (i < fim) {
      const char c = T[i];
      if (c != '&' && c != '"' && c != '>' && c != '\t' && c != '\n' && c != '\r') {
        ++i;
        continue;
      }
      E.Texto(T.substr(inicio, i - inicio));
      switch (c) {
        case '&':
          i = Referencia(i, true);
          break;
        case '"':
          E.Texto("&quot;");
          ++i;
          break;
        case '>':
          E.Texto("&gt;");
          ++i;
          break;
        default:  // a blank as XML reads it; CR LF is one line end
          E.Car(' ');
          i += (c == '\r' && i + 1 < fim && T[i + 1] == '\n') ? 2 : 1;
          break;
      }
      inicio = i;
    }
    E.Texto(T.substr(inicio, fim - inicio));
  }

  std::string_view T;
  Escrita &E;
  // The open elements: FPilha[0, FAltura).  Kept by hand: a vector's
  // push_back, not inlined, cost as much as the rest of a tag.
  std::vector<TAberto> FPilha;
  std::size_t FAltura = 0;
  std::vector<std::string_view> FAtributos;
  std::size_t FFechados = 0;
  std::size_t FCopiado = 0;       // T[0, FCopiado) is in the plain form already
  std::size_t FSaidaDaMarca = 0;  // where the tag being written starts in it
  bool FNoFim = false;
  bool FParou = false;  // past the limit: the plain form is cut there
};

}  // namespace

TXmlNormalizado NormalizarXml(std::string_view texto) {
  TLeitorDocumento::ConferirTamanho(texto.size());
  TXmlNormalizado r;
  TEscritaNormalizada escrita(r, texto.size(), texto.data() + texto.size());
  TAnalisador<TEscritaNormalizada> analisador(texto, escrita);
  analisador.Executar();
  escrita.Concluir();
  r.Erro = std::move(analisador.Erro);
  return r;
}

TPercurso PercorrerXml(std::string_view texto, IVisitanteXml &visitante, bool semNulos) {
  TSoPercurso percurso(visitante);
  TAnalisador<TSoPercurso> analisador(texto, percurso);
  analisador.Executar(semNulos);
  return {std::move(analisador.Erro), analisador.Incompleto};
}

std::string_view NomeDaTag(std::string_view texto, std::size_t p) noexcept {
  if (p >= texto.size() || texto[p] != '<') return {};
  std::size_t i = p + 1;
  if (i < texto.size() && texto[i] == '/') ++i;
  std::size_t k = i;
  while (k < texto.size() && ContinuaNome(texto[k])) ++k;
  return texto.substr(i, k - i);
}

std::string AtributoDaTag(std::string_view texto, std::size_t p, std::string_view nome) {
  const std::string_view nomeTag = NomeDaTag(texto, p);
  if (nomeTag.empty() || texto[p + 1] == '/') return {};
  std::size_t k = p + 1 + nomeTag.size();
  // " name=\"value\"" after " name=\"value\"", up to the '>'.
  while (k + 1 < texto.size() && texto[k] == ' ') {
    const std::size_t igual = texto.find("=\"", k + 1);
    if (igual == std::string_view::npos) return {};
    const std::size_t fim = texto.find('"', igual + 2);
    if (fim == std::string_view::npos) return {};
    if (texto.substr(k + 1, igual - k - 1) == nome)
      return DecodificarTexto(texto.substr(igual + 2, fim - igual - 2));
    k = fim + 1;
  }
  return {};
}

}  // namespace leitor
