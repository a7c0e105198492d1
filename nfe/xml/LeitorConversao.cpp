/*
 * Converts field texts into numbers, money, dates and decoded text, and turns the raw bytes of an
 * XML file into UTF-8. DecodificarBytesXml chooses the source encoding from the byte-order mark,
 * then from the declaration found by CodificacaoDeclarada. It repairs UTF-8 or converts through
 * the Windows-1252 table, the UTF-16 decoder or iconv, and InicioDoTextoUtf8 repeats that choice
 * for readers that keep the bytes in place. Numeric readers pass through NormalizarNumero and then
 * RealDoNormalizado or the Currency parser, and AcrescentarUtf8 encodes every decoded character.
 */
#include "nfe/xml/LeitorConversao.h"

#include <iconv.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "nfe/model/PonteiroC.h"
#include "nfe/model/StrUtils.h"

namespace leitor {
namespace {

// Bytes 0..32, space included, the same set TrimControle drops; the unsigned cast keeps bytes 0x80
// and above out of it.
bool Controle(char c) noexcept {
  return static_cast<unsigned char>(c) <= 32;
}

// Messages quote the offending text, but never a whole hostile document.
std::string Citar(std::string_view texto) {
  constexpr std::size_t limite = 60;
  // A 100-byte text is quoted as its first 60 bytes followed by "..." inside the quotes.
  if (texto.size() <= limite) return "'" + std::string(texto) + "'";
  return "'" + std::string(texto.substr(0, limite)) + "...'";
}

// Windows-1252 0x80..0x9F; the undefined codes keep their own number.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t Cp1252ParaUnicode(unsigned char b) noexcept {
  // Bytes below 0x80 and from 0xA0 up keep their own value as code point; 0x80 becomes U+20AC and
  // 0x81 stays U+0081.
  return (b >= 0x80 && b <= 0x9F) ? kCp1252Alto[b - 0x80] : b;
}

// n characters from the 1-based position `inicio`, clamped to the text (the
// date formats are described by such positions).
std::string_view Trecho(std::string_view s, std::size_t inicio, std::size_t n) noexcept {
  // Position 0 or one past the end gives an empty view, which StrToIntEstrito rejects; substr
  // clamps the length, so Trecho("2021-1", 6, 2) is "1".
  if (inicio == 0 || inicio > s.size()) return {};
  return s.substr(inicio - 1, n);
}

// The encoding named by the XML declaration at the start of the text, or "".
std::string CodificacaoDeclarada(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && Controle(bytes[i])) ++i;
  // A byte-order mark is not a control byte, so a text that starts with one yields no declaration
  // here.
  if (bytes.substr(i, 5) != "<?xml") return {};
  const std::size_t fim = bytes.find("?>", i);
  // Without a closing "?>" only the first 200 bytes from "<?xml" are searched; substr clamps that
  // to the text.
  std::string_view decl = bytes.substr(i, fim == std::string_view::npos ? 200 : fim - i);
  const std::size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return {};
  // 8 is the length of "encoding"; blanks may stand on either side of the '='.
  std::size_t j = p + 8;
  while (j < decl.size() && Controle(decl[j])) ++j;
  if (j >= decl.size() || decl[j] != '=') return {};
  ++j;
  while (j < decl.size() && Controle(decl[j])) ++j;
  if (j >= decl.size() || (decl[j] != '"' && decl[j] != '\'')) return {};
  const char aspa = decl[j];
  const std::size_t k = decl.find(aspa, j + 1);
  if (k == std::string_view::npos) return {};
  // The value between matching quotes, e.g. encoding = 'ISO-8859-1' gives ISO-8859-1; an unclosed
  // quote gives "".
  return std::string(decl.substr(j + 1, k - j - 1));
}

// A declared encoding (upper case) whose bytes are UTF-8 when valid; "" is
// a declaration without one, or none.
bool NomeDeUtf8(const std::string &declarada) noexcept {
  return declarada.empty() || declarada == "UTF-8" || declarada == "UTF8" ||
         declarada == "US-ASCII" || declarada == "ASCII";
}

std::string Utf16ParaUtf8(std::string_view bytes, bool bigEndian) {
  std::string r;
  r.reserve(bytes.size());
  auto unidade = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    // Each pair of bytes forms one unit in the order the mark named: bytes 0x41 0x00 are U+0041 in
    // little endian.
    return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unidade(i);
    // A high surrogate needs a following unit; e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t v = unidade(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AcrescentarUtf8(r, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate that is not part of a valid pair becomes U+FFFD.
    AcrescentarUtf8(r, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  // An odd trailing byte is one replacement character.
  if (i < bytes.size()) AcrescentarUtf8(r, 0xFFFD);
  return r;
}

// Keeps valid sequences and puts U+FFFD for every byte that starts none.
std::string Utf8Reparado(std::string_view bytes) {
  // The whole text valid is returned as it is, without the per-byte search below.
  if (Utf8Valido(bytes)) return std::string(bytes);
  std::string r;
  r.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = 1;
    while (n <= 4 && i + n <= bytes.size() && !Utf8Valido(bytes.substr(i, n))) ++n;
    if (n <= 4 && i + n <= bytes.size()) {
      r.append(bytes.substr(i, n));
      i += n;
    } else {
      AcrescentarUtf8(r, 0xFFFD);
      ++i;
    }
  }
  return r;
}

std::string ConverterIconv(std::string_view bytes, const std::string &codificacao) {
  // The name is passed as written in the declaration; only the comparisons elsewhere use the
  // upper-case form.
  iconv_t h = iconv_open("UTF-8", codificacao.c_str());
  if (h == reinterpret_cast<iconv_t>(-1))
    throw EFiscalDFeException("Codificação de caracteres não suportada no arquivo XML: " +
                              codificacao);
  const TPonteiroC<void, iconv_close> dono(h);
  std::string r;
  // Each input byte yields at most one character and each character at most 4 UTF-8 bytes, so one
  // call has room for the whole output.
  r.resize(bytes.size() * 4 + 16);
  char *entrada = const_cast<char *>(bytes.data());
  std::size_t restante = bytes.size();
  char *saida = r.data();
  std::size_t livre = r.size();
  // On failure restante still counts the unread bytes, so size minus restante is the offset of the
  // first byte iconv could not convert.
  if (iconv(h, &entrada, &restante, &saida, &livre) == static_cast<std::size_t>(-1))
    throw EFiscalDFeException("O arquivo XML contém bytes inválidos para a codificação " +
                              codificacao + " (posição " + std::to_string(bytes.size() - restante) +
                              ")");
  // Shrinks the buffer to the bytes iconv wrote.
  r.resize(r.size() - livre);
  return r;
}

// The normalised text as a double; nothing when it is not one or lies
// outside the range of the type.
std::optional<double> RealDoNormalizado(std::string_view normalizado) noexcept {
  // std::from_chars accepts a leading '-' but not '+', so the plus sign is dropped first.
  if (!normalizado.empty() && normalizado.front() == '+') normalizado.remove_prefix(1);
  double v = 0;
  const auto res = std::from_chars(normalizado.data(), normalizado.data() + normalizado.size(), v);
  // Trailing characters, an out-of-range error or an infinite or NaN result all count as no
  // number.
  if (res.ec != std::errc() || res.ptr != normalizado.data() + normalizado.size() ||
      !std::isfinite(v))
    return std::nullopt;
  return v;
}

}  // namespace

// Chooses 1 to 4 bytes by the size of cp; e.g. 0xE9 gives 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
void AcrescentarUtf8(std::string &saida, char32_t cp) {
  if (cp < 0x80) {
    saida += static_cast<char>(cp);
  } else if (cp < 0x800) {
    saida += static_cast<char>(0xC0 | (cp >> 6));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    saida += static_cast<char>(0xE0 | (cp >> 12));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    saida += static_cast<char>(0xF0 | (cp >> 18));
    saida += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t PosicaoDoTexto(std::string_view texto, std::string_view padrao,
                           std::size_t de) noexcept {
  constexpr auto npos = std::string_view::npos;
  const std::size_t m = padrao.size();
  if (de > texto.size()) return npos;
  // An empty pattern matches at `de`, even when `de` equals the text length.
  if (m == 0) return de;
  if (m > texto.size() - de) return npos;
  const char *t = texto.data();
  const std::size_t ultimo = texto.size() - m;  // last possible start
  std::size_t i = de;
#if defined(__SSE2__)
  // Sixteen starting points at once, by their first and last characters,
  // which together rarely match by chance ("</NFe>" is a '<' and a '>' five
  // apart): a fraction of an instruction per character.
  if (m >= 2) {
    const __m128i primeiro = _mm_set1_epi8(padrao.front());
    const __m128i ultimoCar = _mm_set1_epi8(padrao.back());
    // The loop bound keeps the second load, which ends at t[i+m-1+15], within the last byte of the
    // text.
    for (; i + 15 <= ultimo; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + m - 1));
      std::uint32_t candidatos = static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, primeiro), _mm_cmpeq_epi8(b, ultimoCar))));
      // Clearing the lowest set bit checks candidates left to right, so the first full match found
      // is the leftmost; for m == 2 the memcmp compares nothing.
      for (; candidatos != 0; candidatos &= candidatos - 1) {
        const std::size_t p = i + static_cast<std::size_t>(std::countr_zero(candidatos));
        if (std::memcmp(t + p + 1, padrao.data() + 1, m - 2) == 0) return p;
      }
    }
  }
#endif
  // Starting points the blocks of 16 did not reach go to memmem, or none remain.
  if (i > ultimo) return npos;
  const void *achado = memmem(t + i, texto.size() - i, padrao.data(), m);
  return achado ? static_cast<std::size_t>(static_cast<const char *>(achado) - t) : npos;
}

std::optional<std::string> NormalizarNumero(std::string_view texto) {
  const std::string_view t = TrimControle(texto);
  if (t.empty()) return std::nullopt;
  std::size_t ultimoSeparador = std::string_view::npos;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '.' || t[i] == ',') ultimoSeparador = i;
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' || c == ',') {
      // "1.234,56" becomes "1234.56", while a lone "1.234" keeps its point and reads as 1.234.
      if (i == ultimoSeparador) r += '.';
    } else {
      r += c;
    }
  }
  // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::size_t i = 0;
  if (i < r.size() && (r[i] == '+' || r[i] == '-')) ++i;
  std::size_t digitos = 0;
  while (i < r.size() && r[i] >= '0' && r[i] <= '9') ++i, ++digitos;
  if (i < r.size() && r[i] == '.') {
    ++i;
    while (i < r.size() && r[i] >= '0' && r[i] <= '9') ++i, ++digitos;
  }
  // "." or "-" alone has no mantissa digit and is no number; ".5" is one.
  if (digitos == 0) return std::nullopt;
  if (i < r.size() && (r[i] == 'e' || r[i] == 'E')) {
    ++i;
    if (i < r.size() && (r[i] == '+' || r[i] == '-')) ++i;
    std::size_t expoente = 0;
    while (i < r.size() && r[i] >= '0' && r[i] <= '9') ++i, ++expoente;
    // An 'e' needs at least one exponent digit: "1e" is no number, "1e3" is.
    if (expoente == 0) return std::nullopt;
  }
  // Any other leftover character, e.g. "12a", rejects the text.
  if (i != r.size()) return std::nullopt;
  return r;
}

double NumeroParaReal(std::string_view normalizado) noexcept {
  return RealDoNormalizado(normalizado).value_or(0);
}

Currency NumeroParaMoeda(std::string_view normalizado) noexcept {
  if (normalizado.find_first_of("eE") == std::string_view::npos) {
    // Without an exponent the text goes straight to Currency::Parse; its failure gives the default
    // Currency.
    if (auto c = Currency::Parse(normalizado)) return *c;
    return Currency();
  }
  const double v = NumeroParaReal(normalizado);
  // Beyond what 64 bits of ten-thousandths hold the value is no amount.
  if (std::fabs(v) >= 9.2e14) return Currency();
  return Currency(v);
}

double LerNumero(std::string_view texto, double padrao) {
  const auto n = NormalizarNumero(texto);
  // `padrao` covers both a text that is no number and a number a double cannot hold.
  return n ? RealDoNormalizado(*n).value_or(padrao) : padrao;
}

Currency MoedaDoTexto(std::string_view texto) noexcept {
  texto = TrimControle(texto);
  if (texto.empty()) return Currency();
  // The usual amount ("123.45"): digits, one separator, at most four
  // decimals, read straight into ten-thousandths.
  {
    std::size_t i = 0;
    const bool negativo = texto[0] == '-';
    if (negativo || texto[0] == '+') ++i;
    std::int64_t inteiro = 0, fracao = 0;
    int casas = 0, digitos = 0;
    // A text that is only a sign leaves `simples` false from the start.
    bool separador = false, simples = i < texto.size();
    for (; i < texto.size() && simples; ++i) {
      const char c = texto[i];
      if (c >= '0' && c <= '9') {
        if (separador) {
          fracao = fracao * 10 + (c - '0');
          simples = ++casas <= 4;
        } else {
          inteiro = inteiro * 10 + (c - '0');
          // 14 integer digits and 4 decimals keep the value below 10^18 ten-thousandths, within
          // int64; leading zeros count too.
          simples = ++digitos <= 14;
        }
      } else if ((c == '.' || c == ',') && !separador) {
        separador = true;
      } else {
        simples = false;
      }
    }
    // "123.45" gives 1230000 + 45 * 100 = 1234500; "-,5" gives -5000; "12." gives 120000.
    if (simples && digitos + casas > 0) {
      static constexpr std::int64_t kEscala[] = {10000, 1000, 100, 10, 1};
      const std::int64_t bruto = inteiro * 10000 + fracao * kEscala[casas];
      return Currency::FromRaw(negativo ? -bruto : bruto);
    }
  }
  // With at most one separator the rule reads what a plain decimal reading
  // reads; anything else goes through the rule itself.
  if (auto c = Currency::Parse(texto)) return *c;
  try {
    const auto n = NormalizarNumero(texto);
    // The catch keeps the noexcept promise: any exception, such as a failed allocation, becomes
    // the default Currency instead of ending the program.
    return n ? NumeroParaMoeda(*n) : Currency();
  } catch (...) {
    return Currency();
  }
}

double RealDoTexto(std::string_view texto) noexcept {
  texto = TrimControle(texto);
  if (texto.empty()) return 0;
  try {
    const auto n = NormalizarNumero(texto);
    // Same pattern as MoedaDoTexto: no number or any exception gives 0.
    return n ? NumeroParaReal(*n) : 0;
  } catch (...) {
    return 0;
  }
}

int DigitosParaInteiro(std::string_view texto) noexcept {
  std::int64_t v = 0;
  for (char c : texto) {
    // "-12a3" reads as 123: signs and letters are skipped.
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    // v never exceeds int32 before the multiply, so the int64 cannot overflow; "2147483648" gives
    // 0.
    if (v > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return static_cast<int>(v);
}

int StrToIntEstrito(std::string_view texto) {
  std::string_view t = texto;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  bool negativo = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t v = 0;
  bool ok = !t.empty();
  for (char c : t) {
    // Stopping once v exceeds int32 keeps the int64 from overflowing; "-2147483648" reaches
    // 2147483648, is negated and is accepted.
    if (c < '0' || c > '9' || v > std::numeric_limits<std::int32_t>::max()) {
      ok = false;
      break;
    }
    v = v * 10 + (c - '0');
  }
  if (negativo) v = -v;
  if (!ok || v > std::numeric_limits<std::int32_t>::max() ||
      v < std::numeric_limits<std::int32_t>::min())
    throw EConvertError(Citar(texto) + " não é um valor inteiro válido");
  return static_cast<int>(v);
}

bool CaractereXml(char32_t c) noexcept {
  // Excludes the surrogates, U+FFFE, U+FFFF and every control except tab, line feed and carriage
  // return.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

TReferenciaXml LerReferenciaXml(std::string_view t, std::size_t i) noexcept {
  TReferenciaXml r;
  const std::size_t n = t.size();
  std::size_t k = i + 1;
  if (k < n && t[k] == '#') {
    ++k;
    // Only a lower-case 'x' starts a hexadecimal reference; "&#X41;" has no digits after '#' and
    // is no reference.
    const bool hex = k < n && t[k] == 'x';
    if (hex) ++k;
    const std::size_t inicio = k;
    std::uint32_t v = 0;
    for (; k < n; ++k) {
      const char c = t[k];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;
      // Past the last character of Unicode the value stays invalid.
      v = v > 0x10FFFF ? v : v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // No digits, the end of the text or a missing ';' leaves the type Nenhuma and Fim at 0.
    if (k == inicio || k >= n || t[k] != ';') return r;
    r.Fim = k + 1;
    r.Codigo = v;
    // "&#65;" is Caractere 'A' with Fim i + 5; "&#0;" is Invalida.
    r.Tipo = CaractereXml(v) ? TReferenciaXml::TTipo::Caractere : TReferenciaXml::TTipo::Invalida;
    return r;
  }
  static constexpr std::pair<std::string_view, char32_t> kPredefinidas[] = {
      {"amp;", U'&'}, {"lt;", U'<'}, {"gt;", U'>'}, {"quot;", U'"'}, {"apos;", U'\''}};
  for (const auto &[nome, c] : kPredefinidas)
    if (t.compare(k, nome.size(), nome) == 0) {
      r.Tipo = TReferenciaXml::TTipo::Predefinida;
      r.Fim = k + nome.size();
      r.Codigo = c;
      return r;
    }
  return r;
}

namespace {

// The references of a text outside CDATA sections, each decoded once.
void DecodificarReferencias(std::string &r, std::string_view s) {
  std::size_t i = 0;
  for (std::size_t p = s.find('&'); p != std::string_view::npos; p = s.find('&', i)) {
    r.append(s, i, p - i);
    const TReferenciaXml ref = LerReferenciaXml(s, p);
    if (ref.Tipo == TReferenciaXml::TTipo::Predefinida ||
        ref.Tipo == TReferenciaXml::TTipo::Caractere) {
      AcrescentarUtf8(r, ref.Codigo);
      i = ref.Fim;
    } else {
      // An Invalida or Nenhuma reference keeps its '&' and the rest is copied as plain text, so
      // "&#0;" stays "&#0;".
      r += '&';
      i = p + 1;
    }
  }
  r.append(s, i, std::string_view::npos);
}

}  // namespace

std::string DecodificarTexto(std::string_view texto) {
  // Two scans for one character each (memchr) beat one scan for either.
  if (texto.find('&') == std::string_view::npos && texto.find('<') == std::string_view::npos)
    return std::string(TrimControle(texto));
  std::string r;
  r.reserve(texto.size());
  // CDATA sections are the text they hold; around them, references.
  std::size_t i = 0;
  for (std::size_t p = texto.find("<![CDATA["); p != std::string_view::npos;
       p = texto.find("<![CDATA[", i)) {
    DecodificarReferencias(r, texto.substr(i, p - i));
    // 9 is the length of "<![CDATA[" and 3 that of "]]>"; an unclosed section holds the rest of
    // the text.
    const std::size_t fim = texto.find("]]>", p + 9);
    r.append(texto.substr(p + 9, fim == std::string_view::npos ? fim : fim - p - 9));
    i = fim == std::string_view::npos ? texto.size() : fim + 3;
  }
  if (i < texto.size()) DecodificarReferencias(r, texto.substr(i));
  // Trimming after decoding also removes a decoded "&#32;" at either end.
  return std::string(TrimControle(r));
}

TDateTime LerDataHora(TpcnTipoCampo tipo, std::string_view s) {
  const char *oQue = "uma data válida";
  if (tipo == tcHor || tipo == tcHorCFe) oQue = "uma hora válida";
  if (tipo == tcDatHor || tipo == tcDatHorCFe) oQue = "uma data e hora válida";
  // Every failing part gives the same message, so it does not matter which argument the compiler
  // evaluates first.
  auto erro = [&]() { return EConvertError(Citar(s) + " não é " + oQue); };
  auto parte = [&](std::size_t inicio, std::size_t n) {
    try {
      return StrToIntEstrito(Trecho(s, inicio, n));
    } catch (const EConvertError &) {
      throw erro();
    }
  };
  auto data = [&](int a, int m, int d) {
    if (!IsValidDate(a, m, d)) throw erro();
    return EncodeDate(a, m, d);
  };
  auto hora = [&](int h, int mi, int se) {
    // Seconds stop at 59, so a leap second is rejected.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) throw erro();
    return EncodeTime(h, mi, se);
  };
  switch (tipo) {
    case tcDat:
      // "2021-10-08": year at 1..4, month at 6..7, day at 9..10.
      return data(parte(1, 4), parte(6, 2), parte(9, 2));
    case tcHor:
      return hora(parte(1, 2), parte(4, 2), parte(7, 2));
    case tcDatCFe:
      return data(parte(1, 4), parte(5, 2), parte(7, 2));
    case tcHorCFe:
      return hora(parte(1, 2), parte(3, 2), parte(5, 2));
    case tcDatVcto:
      // "08/10/2021": day at 1, month at 4, year at 7.
      return data(parte(7, 4), parte(4, 2), parte(1, 2));
    case tcDatHorCFe:
      return data(parte(1, 4), parte(5, 2), parte(7, 2)) +
             hora(parte(9, 2), parte(11, 2), parte(13, 2));
    case tcDatHor: {
      // Seconds may be missing ("08/10/2021 14:05"); every other part is due.
      auto segundos = [&](std::size_t inicio) {
        try {
          return StrToIntEstrito(Trecho(s, inicio, 2));
        } catch (const EConvertError &) {
          // A missing or non-numeric seconds field reads as 0.
          return 0;
        }
      };
      if (s.find('/') != std::string_view::npos) {
        const TDateTime d = data(parte(7, 4), parte(4, 2), parte(1, 2));
        // For "08/10/2021 14:05:30" s[10] is the blank, so the hour starts at 12;
        // "08/10/202114:05" has none and starts at 11.
        const bool separado = s.size() >= 11 && (s[10] == 'T' || s[10] == ' ');
        if (separado) return d + hora(parte(12, 2), parte(15, 2), segundos(18));
        return d + hora(parte(11, 2), parte(14, 2), segundos(17));
      }
      // ISO form "2021-10-08T14:05:30-03:00": only two characters are read per part, so the offset
      // after the seconds is ignored.
      return data(parte(1, 4), parte(6, 2), parte(9, 2)) +
             hora(parte(12, 2), parte(15, 2), segundos(18));
    }
    default:
      // Any other field type is reported as a value that is no date.
      throw erro();
  }
}

bool Utf8Valido(std::string_view b) noexcept {
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    // 0xC0 and 0xC1 would only start overlong two-byte forms, and bytes from 0xF5 up or
    // continuation bytes start nothing, so all fall to the final else.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(b[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, code points past U+10FFFF and the surrogates;
    // "\xED\xA0\x80" is U+D800 and fails.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string Windows1252ParaUtf8(std::string_view bytes) {
  std::string r;
  // Each byte from 0x80 up grows to 2 or 3 bytes; the extra eighth is only an estimate.
  r.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) AcrescentarUtf8(r, Cp1252ParaUnicode(static_cast<unsigned char>(c)));
  return r;
}

std::size_t InicioDoTextoUtf8(std::string_view b) {
  // Follows the branches of DecodificarBytesXml so both agree on which bytes are taken as they
  // are.
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") return std::string_view::npos;
  return NomeDeUtf8(str::UpperCase(CodificacaoDeclarada(b))) ? 0 : std::string_view::npos;
}

std::string DecodificarBytesXml(std::string bytes) {
  std::string_view b = bytes;
  // After a UTF-8 mark, invalid bytes become U+FFFD instead of being read as Windows-1252.
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return Utf8Reparado(b.substr(3));
  if (b.substr(0, 2) == "\xFF\xFE") return Utf16ParaUtf8(b.substr(2), false);
  if (b.substr(0, 2) == "\xFE\xFF") return Utf16ParaUtf8(b.substr(2), true);

  const std::string nome = CodificacaoDeclarada(b);
  // The name is kept as written for iconv; the upper-case copy is only for the comparisons below.
  const std::string declarada = str::UpperCase(nome);
  if (NomeDeUtf8(declarada)) {
    // Returning the parameter by name moves it, so valid UTF-8 is not copied.
    if (Utf8Valido(b)) return bytes;
    // The whole file is then read as Windows-1252, not only its invalid bytes.
    return Windows1252ParaUtf8(b);
  }
  // ISO-8859-1 and Windows-1252 differ only in 0x80..0x9F, so both go through the same table.
  if (declarada == "ISO-8859-1" || declarada == "ISO8859-1" || declarada == "ISO_8859-1" ||
      declarada == "LATIN1" || declarada == "LATIN-1" || declarada == "L1" ||
      declarada == "WINDOWS-1252" || declarada == "CP1252")
    return Windows1252ParaUtf8(b);
  // Any other name, such as UTF-16 without a mark, goes to iconv.
  return ConverterIconv(b, nome);
}

}  // namespace leitor
