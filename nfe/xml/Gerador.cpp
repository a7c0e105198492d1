/*
 * Turns field values into fiscal-layout XML text and collects validation alerts along the way.
 * TGerador keeps the output in ArquivoFormatoXML: wGrupo opens and closes groups, moving the
 * indentation level and the open-tag path FTagNivel. wCampo formats one TValorCampo according to
 * its TpcnTipoCampo, checks its size and occurrence, and hands any problem to wAlerta, which
 * expands Opcoes.FormatoAlerta with that path. The CNPJ/CPF writers build on wCampo. The helpers
 * in the anonymous namespace do exact decimal rounding, UTF-8 decoding and text filtering, and
 * SalvarArquivo writes the finished buffer to disk.
 */
#include "nfe/xml/Gerador.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "nfe/model/ArquivoAtomico.h"
#include "nfe/validation/Validador.h"

namespace {

bool EhDigito(char c) {
  return c >= '0' && c <= '9';
}
bool EhBranco(char c) {
  // Every byte up to and including space counts as blank, so tab, CR and LF are trimmed too; the
  // unsigned cast keeps bytes 0x80 and above (UTF-8) from counting.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Aparar(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && EhBranco(s[i])) ++i;
  while (n > i && EhBranco(s[n - 1])) --n;
  return s.substr(i, n - i);
}

void ApararNoLugar(std::string &s) {
  const std::string_view aparado = Aparar(s);
  // The start offset is measured on the view into `s` itself. Cutting the tail before erasing the
  // head keeps that offset valid: for "  ab " inicio is 2, resize gives "  ab", and erase gives
  // "ab".
  const std::size_t inicio = static_cast<std::size_t>(aparado.data() - s.data());
  s.resize(inicio + aparado.size());
  s.erase(0, inicio);
}

bool SoDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!EhDigito(c)) return false;
  return true;
}

void AnexarInteiro(std::string &s, std::int64_t v) {
  // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters).
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// Shortest text that reads back to the same double, with '.'.
void AnexarReal(std::string &s, double v) {
  if (!std::isfinite(v)) {
    s += '0';
    return;
  }
  char buf[512];
  // Fixed format with no precision gives the shortest round-trip digits without an exponent, so
  // 1e20 is written as "100000000000000000000"; the buffer fits the longest such form of a double.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  s.append(buf, r.ptr);
}

void AnexarDoisDigitos(std::string &s, int v) {
  // Only the last two digits are written, so 123 gives "23"; callers pass day, month and time
  // parts.
  s += static_cast<char>('0' + (v / 10) % 10);
  s += static_cast<char>('0' + v % 10);
}

void AnexarQuatroDigitos(std::string &s, int v) {
  s += static_cast<char>('0' + (v / 1000) % 10);
  s += static_cast<char>('0' + (v / 100) % 10);
  s += static_cast<char>('0' + (v / 10) % 10);
  s += static_cast<char>('0' + v % 10);
}

// Left-pads with '0' up to `minimo` characters, after a minus sign if any.
void PreencherZeros(std::string &s, std::size_t inicio, int minimo) {
  // The minus sign counts toward the width: "-5" with minimo 3 has tamanho 2, faltam 1, pos 1, and
  // becomes "-05".
  const std::size_t tamanho = s.size() - inicio;
  if (minimo <= 0 || tamanho >= static_cast<std::size_t>(minimo)) return;
  const std::size_t faltam = static_cast<std::size_t>(minimo) - tamanho;
  const std::size_t pos = (tamanho > 0 && s[inicio] == '-') ? inicio + 1 : inicio;
  s.insert(pos, faltam, '0');
}

// Text of a value for the text formats (not trimmed).
void TextoDoValor(const TValorCampo &v, std::string &s) {
  switch (v.Tipo()) {
    case TValorCampo::TTipo::Vazio:
      break;
    case TValorCampo::TTipo::Texto:
      s.append(v.Texto());
      break;
    case TValorCampo::TTipo::Inteiro:
      AnexarInteiro(s, v.Inteiro());
      break;
    case TValorCampo::TTipo::Real:
      AnexarReal(s, v.Real());
      break;
    case TValorCampo::TTipo::Moeda:
      s += v.Moeda().ToPlainString();
      break;
    case TValorCampo::TTipo::Logico:
      s += v.Logico() ? "True" : "False";
      break;
  }
}

// The value as the writer gave it, for the " [value]" of an alert: a date
// reads as a date, anything else as its text.
void ValorComoTexto(const TValorCampo &v, bool ehData, std::string &s) {
  // Dates arrive as Real day counts; a non-finite or non-Real value falls back to its plain text.
  if (!ehData || v.Tipo() != TValorCampo::TTipo::Real || !std::isfinite(v.Real())) {
    TextoDoValor(v, s);
    return;
  }
  const auto p = DecodeDateTime(v.Real());
  AnexarDoisDigitos(s, p.Day);
  s += '/';
  AnexarDoisDigitos(s, p.Month);
  s += '/';
  AnexarQuatroDigitos(s, p.Year);
  // The time part is shown only when it is not midnight: 1.5 gives "31/12/1899 12:00:00", while
  // 1.0 gives "31/12/1899".
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) {
    s += ' ';
    AnexarDoisDigitos(s, p.Hour);
    s += ':';
    AnexarDoisDigitos(s, p.Minute);
    s += ':';
    AnexarDoisDigitos(s, p.Second);
  }
}

// Integer reading; false when the value is not an integer.
bool LerInteiro(const TValorCampo &v, std::int64_t &saida) {
  switch (v.Tipo()) {
    case TValorCampo::TTipo::Inteiro:
      saida = v.Inteiro();
      return true;
    case TValorCampo::TTipo::Logico:
      saida = v.Logico() ? 1 : 0;
      return true;
    case TValorCampo::TTipo::Moeda:
      // A Currency with a fractional part is not an integer: a Raw that is not a multiple of Scale
      // is rejected, and a whole amount is truncated to its units.
      if (v.Moeda().Raw() % Currency::Scale != 0) return false;
      saida = v.Moeda().Trunc();
      return true;
    case TValorCampo::TTipo::Real: {
      const double d = v.Real();
      // The 9.2e18 bound keeps the cast inside the int64 range, whose maximum is about 9.22e18.
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18) return false;
      saida = static_cast<std::int64_t>(d);
      return true;
    }
    case TValorCampo::TTipo::Texto: {
      std::string_view t = Aparar(v.Texto());
      // from_chars does not take a leading '+', so it is removed first; the whole trimmed text
      // must be consumed, so " 42 " reads as 42 and "12abc" fails.
      if (!t.empty() && t.front() == '+') t.remove_prefix(1);
      if (t.empty()) return false;
      auto r = std::from_chars(t.data(), t.data() + t.size(), saida);
      return r.ec == std::errc() && r.ptr == t.data() + t.size();
    }
    case TValorCampo::TTipo::Vazio:
      return false;
  }
  return false;
}

// Date-time reading for the date formats; what is not a date counts as 0.
TDateTime LerDataHora(const TValorCampo &v) {
  // Texto, Logico and Vazio values fall to the default case and become day 0, which wCampo treats
  // as no date.
  double d = 0;
  switch (v.Tipo()) {
    case TValorCampo::TTipo::Real:
      d = v.Real();
      break;
    case TValorCampo::TTipo::Inteiro:
      d = static_cast<double>(v.Inteiro());
      break;
    case TValorCampo::TTipo::Moeda:
      d = v.Moeda().ToDouble();
      break;
    default:
      d = 0;
  }
  // Outside years 1..9999 the value is no date at all.
  if (!std::isfinite(d) || d < -693593.0 || d > 2958466.0) d = 0;
  return d;
}

// A decimal number as sign and digit strings, exact.
struct TNumeroDecimal {
  // Holds the digits without the separator: the integer digits, then the fraction digits, with no
  // terminator. Leading zeros stay as they were read.
  bool Negativo = false;
  char Buffer[400];
  std::size_t TamInteiro = 0;  // digits of the integer part at Buffer[0..)
  std::size_t TamFracao = 0;   // digits of the fraction at Buffer[TamInteiro..)
  bool Zero() const {
    for (std::size_t i = 0; i < TamInteiro + TamFracao; ++i)
      if (Buffer[i] != '0') return false;
    return true;
  }
  bool FracaoZero() const {
    for (std::size_t i = TamInteiro; i < TamInteiro + TamFracao; ++i)
      if (Buffer[i] != '0') return false;
    return true;
  }
};

// Reads [sign] digits [. or , digits]; false when it is not such a text.
bool LerTextoDecimal(std::string_view t, TNumeroDecimal &n) {
  t = Aparar(t);
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    n.Negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  // Each digit takes one Buffer byte, so a text no longer than the Buffer cannot overflow it.
  if (t.empty() || t.size() > sizeof n.Buffer) return false;
  bool separador = false, digito = false;
  for (char c : t) {
    if (c == '.' || c == ',') {
      if (separador) return false;
      separador = true;
    } else if (EhDigito(c)) {
      digito = true;
      // "-12,50" gives Negativo, Buffer "1250", TamInteiro 2 and TamFracao 2. ".5" gives
      // TamInteiro 0 and TamFracao 1. "." alone fails because it has no digit.
      n.Buffer[n.TamInteiro + n.TamFracao] = c;
      (separador ? n.TamFracao : n.TamInteiro)++;
    } else {
      return false;
    }
  }
  return digito;
}

bool LerDecimal(const TValorCampo &v, TNumeroDecimal &n) {
  switch (v.Tipo()) {
    case TValorCampo::TTipo::Inteiro: {
      const std::int64_t i = v.Inteiro();
      n.Negativo = i < 0;
      // Magnitude through unsigned arithmetic: INT64_MIN has no positive twin.
      std::uint64_t m =
          n.Negativo ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
      auto r = std::to_chars(n.Buffer, n.Buffer + sizeof n.Buffer, m);
      n.TamInteiro = static_cast<std::size_t>(r.ptr - n.Buffer);
      return true;
    }
    case TValorCampo::TTipo::Logico:
      n.Buffer[0] = v.Logico() ? '1' : '0';
      n.TamInteiro = 1;
      return true;
    case TValorCampo::TTipo::Moeda: {
      const std::int64_t raw = v.Moeda().Raw();
      n.Negativo = raw < 0;
      std::uint64_t m =
          n.Negativo ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
      // The integer units come first; then the four fraction digits are written from the right,
      // zero-filled. A Raw of 12345 gives "1" and "2345", and a Raw of -1 gives "0" and "0001"
      // with Negativo set.
      auto r = std::to_chars(n.Buffer, n.Buffer + sizeof n.Buffer, m / Currency::Scale);
      n.TamInteiro = static_cast<std::size_t>(r.ptr - n.Buffer);
      std::uint64_t f = m % Currency::Scale;
      for (int i = 3; i >= 0; --i, f /= 10)
        n.Buffer[n.TamInteiro + i] = static_cast<char>('0' + f % 10);
      n.TamFracao = 4;
      return true;
    }
    case TValorCampo::TTipo::Real: {
      const double d = v.Real();
      // NaN and infinities are not decimals; wCampo then writes 0 in their place.
      if (!std::isfinite(d)) return false;
      // The shortest decimal form decides, so 2.675 is the tie it looks like.
      char buf[400];
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      if (r.ec != std::errc()) return false;
      return LerTextoDecimal(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), n);
    }
    case TValorCampo::TTipo::Texto:
      return LerTextoDecimal(v.Texto(), n);
    case TValorCampo::TTipo::Vazio:
      return false;
  }
  return false;
}

// Appends the number with exactly `casas` decimals, rounded to nearest with
// ties to even, as Currency rounds.
void AnexarDecimal(std::string &s, const TNumeroDecimal &n, int casas, char separador) {
  char digitos[420];
  // total counts the integer digits plus `casas`, and grows by one when a '0' has to stand in for
  // an empty integer part (".5").
  std::size_t total = n.TamInteiro + static_cast<std::size_t>(casas);
  // Integer digits, at least one.
  std::size_t pos = 0;
  if (n.TamInteiro == 0) digitos[pos++] = '0', ++total;
  std::memcpy(digitos + pos, n.Buffer, n.TamInteiro);
  pos += n.TamInteiro;
  // The fraction is cut or zero-padded to exactly `casas` digits before rounding.
  for (int i = 0; i < casas; ++i)
    digitos[pos + i] = static_cast<std::size_t>(i) < n.TamFracao ? n.Buffer[n.TamInteiro + i] : '0';

  bool arredondarParaCima = false;
  // Rounding looks at the first dropped digit. Above '5', or '5' with a non-zero digit after it,
  // rounds up. An exact tie rounds up only when the last kept digit is odd: 2.675 at 2 places
  // gives 2.68, 2.665 gives 2.66, and 2.6651 gives 2.67.
  if (n.TamFracao > static_cast<std::size_t>(casas)) {
    const char primeiro = n.Buffer[n.TamInteiro + casas];
    bool restoNaoZero = false;
    for (std::size_t i = n.TamInteiro + casas + 1; i < n.TamInteiro + n.TamFracao; ++i)
      if (n.Buffer[i] != '0') restoNaoZero = true;
    if (primeiro > '5' || (primeiro == '5' && restoNaoZero))
      arredondarParaCima = true;
    else if (primeiro == '5')
      arredondarParaCima = (digitos[total - 1] - '0') % 2 != 0;
  }
  bool vaiUm = false;
  // The carry moves left through the 9s. For 9.995 at 2 places the digits "999" all become "000",
  // and vaiUm stays set to add a leading '1', giving "10.00".
  if (arredondarParaCima) {
    std::size_t i = total;
    vaiUm = true;
    while (vaiUm && i > 0) {
      --i;
      if (digitos[i] == '9') {
        digitos[i] = '0';
      } else {
        ++digitos[i];
        vaiUm = false;
      }
    }
  }
  const std::size_t tamInteiro = total - static_cast<std::size_t>(casas);
  // Drop leading zeros of the integer part, keep one.
  std::size_t inicio = 0;
  while (!vaiUm && inicio + 1 < tamInteiro && digitos[inicio] == '0') ++inicio;
  // A carry means a non-zero result. Otherwise a value that rounds to zero loses its sign, so
  // -0.004 at 2 places gives "0.00".
  bool tudoZero = !vaiUm;
  for (std::size_t i = 0; tudoZero && i < total; ++i)
    if (digitos[i] != '0') tudoZero = false;
  if (n.Negativo && !tudoZero) s += '-';
  if (vaiUm) s += '1';
  s.append(digitos + inicio, tamInteiro - inicio);
  if (casas > 0) {
    s += separador;
    s.append(digitos + tamInteiro, static_cast<std::size_t>(casas));
  }
}

// -1 marks the types that are not fixed-decimal; wCampo then sends them to its other switch.
int CasasDecimais(TpcnTipoCampo tipo) {
  switch (tipo) {
    case tcDe2:
      return 2;
    case tcDe3:
      return 3;
    case tcDe4:
      return 4;
    case tcDe6:
      return 6;
    case tcDe8:
      return 8;
    case tcDe10:
      return 10;
    default:
      return -1;
  }
}

bool EhFormatoData(TpcnTipoCampo tipo) {
  return tipo == tcDat || tipo == tcDatHor || tipo == tcHor || tipo == tcDatCFe ||
         tipo == tcHorCFe || tipo == tcDatVcto;
}

// Whether `tag` begins with one of the entries of "|a|b|".
bool ComecaComItem(std::string_view lista, std::string_view tag) {
  // Empty entries (from a leading, trailing or doubled '|') are skipped. The match is by prefix,
  // so the entry "det" also matches "detExport".
  std::size_t i = 0;
  while (i < lista.size()) {
    std::size_t j = lista.find('|', i);
    if (j == std::string_view::npos) j = lista.size();
    const std::string_view item = lista.substr(i, j - i);
    if (!item.empty() && tag.substr(0, item.size()) == item) return true;
    i = j + 1;
  }
  return false;
}

// Takes the innermost open group `prefixo` + `nome` (its opening tag may
// carry attributes, as det's nItem) out of the path "<a><b x=\"1\">", with
// whatever is still open inside it.
void FecharNoCaminho(std::string &caminho, std::string_view prefixo, std::string_view nome) {
  // The search walks backwards from the last '<' and stops after p reaches 0. The character after
  // the name must be '>' or ' ', so closing "det" never matches an open "<detExport>". The erase
  // runs to the end, so groups still open inside go too; when nothing matches, the path is left as
  // it is.
  for (std::size_t p = caminho.rfind('<'); p != std::string::npos;
       p = p == 0 ? std::string::npos : caminho.rfind('<', p - 1)) {
    const std::string_view aberto = std::string_view(caminho).substr(p + 1);
    if (!aberto.starts_with(prefixo) || !aberto.substr(prefixo.size()).starts_with(nome)) continue;
    const std::size_t depois = prefixo.size() + nome.size();
    if (depois < aberto.size() && (aberto[depois] == '>' || aberto[depois] == ' ')) {
      caminho.erase(p);
      return;
    }
  }
}

// Accent replacement for the Latin-1 codes 192..255.
constexpr std::string_view SemAcento =
    "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";

// Code points outside Latin-1 that the Western Windows code page holds.
bool NaPaginaOcidental(char32_t cp) {
  // FiltrarTextoXML keeps these code points as they are when accents are kept; any other code
  // point above U+00FF becomes '?'.
  switch (cp) {
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
      return true;
    default:
      return false;
  }
}

// Decodes one UTF-8 character at s[i]; an invalid sequence is one byte worth
// U+FFFD.
char32_t Decodificar(std::string_view s, std::size_t i, std::size_t &tamanho) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    tamanho = 1;
    return b0;
  }
  int n;
  char32_t cp;
  // The lead byte fixes the sequence length and its payload bits; a stray continuation byte or a
  // byte from 0xF8 up is invalid.
  if ((b0 & 0xE0) == 0xC0)
    n = 2, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0)
    n = 3, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0)
    n = 4, cp = b0 & 0x07;
  else {
    tamanho = 1;
    return 0xFFFD;
  }
  // A sequence cut short by the end of the text is invalid.
  if (i + static_cast<std::size_t>(n) > s.size()) {
    tamanho = 1;
    return 0xFFFD;
  }
  for (int k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      tamanho = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimums reject overlong forms, so C0 80 is not read as U+0000. Surrogates and values
  // above U+10FFFF are rejected as well. Each rejection uses up one byte, so the bytes that follow
  // are decoded again one by one.
  static constexpr char32_t Minimo[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < Minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    tamanho = 1;
    return 0xFFFD;
  }
  tamanho = static_cast<std::size_t>(n);
  return cp;
}

// Characters that need no work at all: printable ASCII without the five
// escaped ones.
bool CaractereSimples(char c) {
  // Space and the control characters are left out because the filter may collapse, trim or convert
  // them.
  return c > ' ' && c < 127 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

}  // namespace

// ---------------------------------------------------------------------------
// Text filter

std::size_t TamanhoTexto(std::string_view texto) noexcept {
  // Counts characters, not bytes: every byte that is not a 10xxxxxx continuation byte starts one,
  // so "ção" (5 bytes) counts 3. wCampo's min and max checks use this count.
  std::size_t n = 0;
  for (char c : texto)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void FiltrarTextoXML(std::string_view texto, bool RetirarAcentos, bool RetirarEspacos,
                     std::string_view QuebraLinha, std::string &saida) {
  // Most field texts are plain words: copy them straight through.
  {
    // The fast path needs no edge spaces to trim, no double space to collapse, and only characters
    // that need no escaping. Text that passes is appended untouched and untrimmed.
    bool simples = !texto.empty() && texto.front() != ' ' && texto.back() != ' ';
    for (std::size_t i = 0; simples && i < texto.size(); ++i) {
      const char c = texto[i];
      if (c == ' ') {
        // texto[i + 1] exists here because the last character is known not to be a space.
        if (RetirarEspacos && texto[i + 1] == ' ') simples = false;
      } else if (!CaractereSimples(c)) {
        simples = false;
      }
    }
    if (simples || texto.empty()) {
      saida.append(texto);
      return;
    }
  }

  // Scratch buffers kept per thread: accented texts are common enough that a
  // fresh allocation per field shows in the writer's throughput.
  thread_local std::string t;
  thread_local std::string comQuebras;
  t.clear();
  t.reserve(texto.size() + 16);
  bool temQuebra = false, temConteudo = false;
  for (std::size_t i = 0; i < texto.size();) {
    std::size_t tam;
    const char32_t cp = Decodificar(texto, i, tam);
    std::string_view original = texto.substr(i, tam);
    i += tam;
    char substituto = 0;  // one ASCII character in place of the original
    if (RetirarAcentos) {
      // With accents removed, codes 192..255 map through SemAcento, printable ASCII, LF and CR
      // stay, and everything else (tab, controls, U+FFFD from bad UTF-8, other scripts) becomes a
      // space. "ção" gives "cao".
      if (cp >= 192 && cp <= 255)
        substituto = SemAcento[cp - 192];
      else if ((cp >= 32 && cp <= 126) || cp == 10 || cp == 13)
        substituto = static_cast<char>(cp);
      else
        substituto = ' ';  // control characters (backspace too), symbols, other scripts
    } else {
      // With accents kept, controls other than tab, LF and CR become spaces, ASCII stays, and
      // 0x80..0x9F and unlisted code points above 0xFF (U+FFFD included) become '?'. Anything left
      // keeps its original UTF-8 bytes.
      if (cp < 32)
        substituto = (cp == 9 || cp == 10 || cp == 13) ? static_cast<char>(cp) : ' ';
      else if (cp < 128)
        substituto = static_cast<char>(cp);
      else if ((cp >= 0x80 && cp < 0xA0) || (cp > 0xFF && !NaPaginaOcidental(cp)))
        substituto = '?';  // what the 8-bit code page cannot hold
    }

    // substituto 0 means the original bytes are kept, which always counts as content.
    if (substituto == 0) {
      t.append(original);
      temConteudo = true;
      continue;
    }
    switch (substituto) {
      case '&':
        t += "&amp;";
        break;
      case '<':
        t += "&lt;";
        break;
      case '>':
        t += "&gt;";
        break;
      case '"':
        t += "&quot;";
        break;
      case '\'':
        t += "&#39;";
        break;
      case ' ':
        // A space is dropped only when the last output character is already a space: "a   b" gives
        // "a b". A space after "&amp;" is kept, since that ends in ';'.
        if (!(RetirarEspacos && !t.empty() && t.back() == ' ')) t += ' ';
        break;
      case '\r':
      case '\n':
        temQuebra = true;
        t += substituto;
        break;
      default:
        t += substituto;
    }
    // Tab, CR and LF are blanks here, so a text of only breaks and spaces skips break conversion
    // and is trimmed to nothing.
    if (!EhBranco(substituto)) temConteudo = true;
  }

  std::string_view resultado = t;
  // CRLF counts as one break, and a lone CR or LF as one each. With QuebraLinha ";", "a\r\nb\nc"
  // becomes "a;b;c".
  if (temQuebra && temConteudo) {
    comQuebras.clear();
    comQuebras.reserve(t.size() + 8);
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        comQuebras.append(QuebraLinha);
      } else {
        comQuebras += c;
      }
    }
    resultado = comQuebras;
  }
  // Trimming comes after conversion, so a break turned into visible text stays: "a\n" with
  // QuebraLinha ";" gives "a;".
  saida.append(Aparar(resultado));
}

std::string FiltrarTextoXML(std::string_view texto, const TGeradorOpcoes &opcoes) {
  std::string r;
  FiltrarTextoXML(texto, opcoes.RetirarAcentos, opcoes.RetirarEspacos, opcoes.QuebraLinha, r);
  return r;
}

std::string CNPJCPFComZeros(std::string_view CNPJCPF) {
  // Whatever ApenasNumerosDocumento returns is padded or cut by length. Up to 11 characters become
  // a CPF width ("123" gives "00000000123"), anything longer becomes 14 characters (a 15-character
  // input keeps its first 14), and an empty result stays empty.
  std::string doc = ApenasNumerosDocumento(Aparar(CNPJCPF));
  const std::size_t tamanho = doc.empty() ? 0 : doc.size() <= 11 ? 11 : 14;
  if (doc.size() < tamanho)
    doc.insert(0, tamanho - doc.size(), '0');
  else
    doc.resize(tamanho);
  return doc;
}

// ---------------------------------------------------------------------------
// Generator

TGerador::TGerador() {
  ArquivoFormatoXML.reserve(16 * 1024);
  FConteudo.reserve(256);
  FTag.reserve(64);
}

void TGerador::Indentar() {
  // The indent is NivelIdentacao × TamanhoIdentacao spaces, only in indented mode; a level at or
  // below zero writes none.
  if (Opcoes.IdentarXML && Opcoes.NivelIdentacao > 0 && Opcoes.TamanhoIdentacao > 0)
    ArquivoFormatoXML.append(static_cast<std::size_t>(Opcoes.NivelIdentacao) *
                                 static_cast<std::size_t>(Opcoes.TamanhoIdentacao),
                             ' ');
}

void TGerador::FinalizarLinha() {
  // Lines end with CRLF only in indented mode, so compact output has no line breaks between
  // elements.
  if (Opcoes.IdentarXML) ArquivoFormatoXML += "\r\n";
}

void TGerador::EscreverLinha(std::string_view inicio, std::string_view meio, std::string_view fim) {
  Indentar();
  ArquivoFormatoXML.append(inicio);
  ArquivoFormatoXML.append(meio);
  ArquivoFormatoXML.append(fim);
  FinalizarLinha();
}

void TGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
  (void)ID;  // informative: groups raise no alerts of their own
  // A leading '/' closes the group, and Prefixo goes after the slash: TAG "/det" with Prefixo ""
  // gives FTag "/det".
  const bool fechando = !TAG.empty() && TAG.front() == '/';
  const std::string_view nome = fechando ? TAG.substr(1) : TAG;
  FTag.clear();
  if (fechando) FTag += '/';
  FTag += Prefixo;
  FTag.append(nome);

  // The path that alerts show as %TAGNIVEL% is updated only for tags that match no IgnorarTagNivel
  // entry. An open adds "<FTag>", and a close removes the innermost matching group.
  if (!ComecaComItem(IgnorarTagNivel, FTag)) {
    if (!fechando) {
      FTagNivel += '<';
      FTagNivel += FTag;
      FTagNivel += '>';
    } else {
      FecharNoCaminho(FTagNivel, Prefixo, nome);
    }
  }

  // When closing, the level drops before the line is written, so the closing tag lines up with its
  // opening tag. When opening, the level rises only after the line is written.
  if (Identar && fechando) --Opcoes.NivelIdentacao;
  // A tag that matches IgnorarTagIdentacao lowers the level before its line is written, and
  // nothing in this method raises it back.
  if (ComecaComItem(IgnorarTagIdentacao, FTag)) --Opcoes.NivelIdentacao;

  if (!Opcoes.SomenteValidar) EscreverLinha("<", FTag, ">");

  if (Identar && !fechando) ++Opcoes.NivelIdentacao;
}

void TGerador::wCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min,
                      int max, int ocorrencias, const TValorCampo &valor,
                      std::string_view Descricao, bool ParseTextoXML, std::string_view Atributo) {
  // A negative count skips the field entirely: no checks, no alerts and no output.
  if (ocorrencias < 0) return;
  ID = Aparar(ID);
  Atributo = Aparar(Atributo);
  FTag.assign(Prefixo);
  FTag.append(Aparar(TAG));

  // FConteudo is reused from call to call, so `texto` is overwritten by the next field.
  std::string &texto = FConteudo;
  texto.clear();
  bool vazio = false;

  const int casas = CasasDecimais(Tipo);
  if (casas >= 0) {
    TNumeroDecimal n;
    const bool lido = LerDecimal(valor, n);
    // A value that cannot be read as a decimal is formatted as 0.
    if (!lido) {
      n = TNumeroDecimal{};
      n.Buffer[0] = '0';
      n.TamInteiro = 1;
    }
    // A zero value counts as empty only for an optional field (ocorrencias 0); a required zero is
    // written.
    vazio = n.Zero() && ocorrencias == 0;
    // With the decimals written, min and max each grow by one to count the separator. A tcDe2
    // value of 1.5 with min 4 becomes "1.50", checked and padded against 5, so it is written as
    // "01.50".
    if (!Opcoes.SuprimirDecimais) {
      ++min;
      ++max;
      AnexarDecimal(texto, n, casas, Opcoes.DecimalChar);
    } else if (n.FracaoZero()) {
      AnexarDecimal(texto, n, 0, Opcoes.DecimalChar);
    } else {
      AnexarDecimal(texto, n, casas, Opcoes.DecimalChar);
    }
    PreencherZeros(texto, 0, min);
  } else {
    switch (Tipo) {
      case tcStr:
        // tcStr is trimmed, while tcStrOrig keeps its spaces, so " " is not empty for tcStrOrig.
        TextoDoValor(valor, texto);
        ApararNoLugar(texto);
        vazio = texto.empty();
        break;
      case tcStrOrig:
        TextoDoValor(valor, texto);
        vazio = texto.empty();
        break;
      case tcEsp:
      case tcNumStr: {
        TextoDoValor(valor, texto);
        ApararNoLugar(texto);
        vazio = texto.empty();
        if (Tipo == tcEsp) {
          // tcEsp must be all digits, and an empty text fails this check too.
          if (!SoDigitos(texto)) wAlerta(ID, FTag, Descricao, ERR_MSG_INVALIDO);
        } else if (!vazio) {
          // tcNumStr is zero-padded only when it has text: "7" with min 3 becomes "007". It is not
          // checked for digits.
          PreencherZeros(texto, 0, min);
        }
        break;
      }
      case tcInt: {
        std::int64_t i = 0;
        // An unreadable integer is written as 0, padded to `min`, and counts as empty only when
        // the field is optional.
        if (!LerInteiro(valor, i)) i = 0;
        AnexarInteiro(texto, i);
        PreencherZeros(texto, 0, min);
        vazio = i == 0 && ocorrencias == 0;
        break;
      }
      case tcDat:
      case tcDatHor:
      case tcDatCFe:
      case tcDatVcto:
      case tcHor:
      case tcHorCFe: {
        const auto p = DecodeDateTime(LerDataHora(valor));
        // Day 0 (30/12/1899) means no date for the date types, and midnight means no time for the
        // time types. For example, 1.5 as tcDatHor gives "1899-12-31T12:00:00".
        const bool semData = p.Year == 1899 && p.Month == 12 && p.Day == 30;
        const bool semHora = p.Hour == 0 && p.Minute == 0 && p.Second == 0;
        auto data = [&](char sep) {
          AnexarQuatroDigitos(texto, p.Year);
          if (sep) texto += sep;
          AnexarDoisDigitos(texto, p.Month);
          if (sep) texto += sep;
          AnexarDoisDigitos(texto, p.Day);
        };
        auto hora = [&](char sep) {
          AnexarDoisDigitos(texto, p.Hour);
          if (sep) texto += sep;
          AnexarDoisDigitos(texto, p.Minute);
          if (sep) texto += sep;
          AnexarDoisDigitos(texto, p.Second);
        };
        switch (Tipo) {
          case tcDat:
            data('-');
            vazio = semData;
            break;
          case tcDatHor:
            data('-');
            texto += 'T';
            hora(':');
            vazio = semData;
            break;
          case tcDatCFe:
            data(0);
            vazio = semData;
            break;
          case tcDatVcto:
            AnexarDoisDigitos(texto, p.Day);
            texto += '/';
            AnexarDoisDigitos(texto, p.Month);
            texto += '/';
            AnexarQuatroDigitos(texto, p.Year);
            vazio = semData;
            break;
          case tcHor:
            hora(':');
            vazio = semHora;
            break;
          default:
            hora(0);
            vazio = semHora;
            break;  // tcHorCFe
        }
        break;
      }
      case tcBoolStr: {
        bool b = false;
        switch (valor.Tipo()) {
          case TValorCampo::TTipo::Logico:
            b = valor.Logico();
            break;
          case TValorCampo::TTipo::Inteiro:
            b = valor.Inteiro() != 0;
            break;
          case TValorCampo::TTipo::Real:
            b = valor.Real() != 0;
            break;
          case TValorCampo::TTipo::Moeda:
            b = !valor.Moeda().IsZero();
            break;
          case TValorCampo::TTipo::Texto: {
            const std::string_view t = Aparar(valor.Texto());
            // Only "1" or "true" in any letter case is true. The value is never empty, so an
            // optional boolean is still written.
            b = t == "1" || (t.size() == 4 && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' &&
                             (t[2] | 0x20) == 'u' && (t[3] | 0x20) == 'e');
            break;
          }
          case TValorCampo::TTipo::Vazio:
            break;
        }
        texto = b ? "true" : "false";
        vazio = false;
        break;
      }
      case tcDatHorCFe:
      default:
        // Kept in the enumeration for other layouts; writes an empty text.
        vazio = false;
        break;
    }
  }

  // Size and occurrence checks.
  const std::size_t tamanho = TamanhoTexto(texto);
  std::string_view mensagem;
  // The missing-value message applies only to a required, empty field with a positive min. The
  // too-short message needs some text. The too-long check runs last and replaces either of them.
  if (ocorrencias == 1 && vazio && min > 0)
    mensagem = ERR_MSG_VAZIO;
  else if (!texto.empty() && tamanho < static_cast<std::size_t>(std::max(min, 0)))
    mensagem = ERR_MSG_MENOR;
  if (static_cast<long long>(tamanho) > max) mensagem = ERR_MSG_MAIOR;
  if (!mensagem.empty()) {
    // The size messages carry the value in brackets, for example "... [12345]", with dates shown
    // as dd/mm/yyyy.
    if (mensagem != ERR_MSG_VAZIO && !vazio) {
      std::string completa(mensagem);
      completa += " [";
      ValorComoTexto(valor, EhFormatoData(Tipo), completa);
      completa += ']';
      wAlerta(ID, FTag, Descricao, completa);
    } else {
      wAlerta(ID, FTag, Descricao, mensagem);
    }
  }

  if (Opcoes.SomenteValidar) return;
  // An empty optional field is left out, while a required field is always written, even when
  // empty.
  if (ocorrencias != 1 && vazio) return;
  std::string &xml = ArquivoFormatoXML;
  Indentar();
  xml += '<';
  xml += FTag;
  if (!Atributo.empty()) {
    xml += ' ';
    xml.append(Atributo);
  }
  // An empty field is written as "<tag/>" or as "<tag></tag>", depending on the option.
  if (vazio && Opcoes.TagVaziaNoFormatoResumido) {
    xml += "/>";
  } else if (vazio) {
    xml += "></";
    xml += FTag;
    xml += '>';
  } else {
    xml += '>';
    // Without ParseTextoXML the text is written raw, with no escaping, accent removal or space
    // collapsing.
    if (ParseTextoXML)
      FiltrarTextoXML(texto, Opcoes.RetirarAcentos, Opcoes.RetirarEspacos, Opcoes.QuebraLinha, xml);
    else
      xml += texto;
    xml += "</";
    xml += FTag;
    xml += '>';
  }
  FinalizarLinha();
}

void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                       std::string_view Alerta) {
  // An alert that is empty or blank is dropped.
  if (Aparar(Alerta).empty()) return;
  const std::string_view modelo = Opcoes.FormatoAlerta;
  std::string texto;
  texto.reserve(modelo.size() + FTagNivel.size() + Descricao.size() + Alerta.size() + 16);
  struct TMarcador {
    std::string_view Nome;
    std::string_view Valor;
  };
  // %TAGNIVEL% comes before %TAG%, which is its prefix.
  const TMarcador marcadores[] = {{"%TAGNIVEL%", FTagNivel},
                                  {"%TAG%", TAG},
                                  {"%ID%", ID},
                                  {"%MSG%", Alerta},
                                  {"%DESCRICAO%", Aparar(Descricao)}};
  // Markers are tried at each '%' in array order, and the first match wins; a '%' that starts no
  // marker is copied as it is. %TAGNIVEL% shows the current group path, while %TAG% shows the tag
  // passed in.
  for (std::size_t i = 0; i < modelo.size();) {
    bool trocou = false;
    if (modelo[i] == '%') {
      for (const auto &m : marcadores) {
        if (modelo.substr(i, m.Nome.size()) == m.Nome) {
          texto.append(m.Valor);
          i += m.Nome.size();
          trocou = true;
          break;
        }
      }
    }
    if (!trocou) texto += modelo[i++];
  }
  ListaDeAlertas.push_back(std::move(texto));
}

void TGerador::wTexto(std::string_view Texto) {
  // Appended as it is, with no indentation, escaping or line end.
  ArquivoFormatoXML.append(Texto);
}

void TGerador::wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
  // With PreencheZeros every non-empty result is padded or cut to 11 or 14 characters.
  std::string doc =
      PreencheZeros ? CNPJCPFComZeros(CNPJCPF) : ApenasNumerosDocumento(Aparar(CNPJCPF));
  // A required document that is missing is written as a CNPJ of zeros.
  if (PreencheZeros && obrigatorio && doc.empty()) doc.assign(14, '0');
  const int ocorrencias = obrigatorio ? 1 : 0;
  // A result of up to 11 characters goes out as CPF; longer or empty results go out as CNPJ, so an
  // empty optional document writes nothing.
  if (!doc.empty() && doc.size() <= 11) {
    wCampo(tcStr, ID2, "CPF", 0, 11, ocorrencias, doc, "CPF");
    if (!ConferirCPF(doc).empty()) wAlerta(ID2, "CPF", "CPF", ERR_MSG_INVALIDO);
  } else {
    wCampo(tcStr, ID1, "CNPJ", 0, 14, ocorrencias, doc, "CNPJ");
    if (!doc.empty() && !ConferirCNPJ(doc).empty()) wAlerta(ID1, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  }
  // Only documents written without padding can reach this check; any length other than 0, 11 or 14
  // adds an alert under "ID1-ID2".
  if (doc.size() != 0 && doc.size() != 11 && doc.size() != 14) {
    std::string ids(ID1);
    ids += '-';
    ids.append(ID2);
    wAlerta(ids, "CNPJ-CPF", "CNPJ/CPF", ERR_MSG_INVALIDO);
  }
}

void TGerador::wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais, bool obrigatorio) {
  // For any cPais other than 1058, a required, empty CNPJ is written; with min and max 0 it raises
  // no alert, and no check digits are tested.
  if (cPais != 1058) {
    wCampo(tcStr, ID, "CNPJ", 0, 0, 1, "", "CNPJ(MF)");
    return;
  }
  const std::string doc = ApenasNumerosDocumento(CNPJ);
  // An alphanumeric CNPJ is not made of digits only; the CNPJ check below
  // judges it instead of the digits-only format.
  const bool alfanumerico = !doc.empty() && !SoDigitos(doc);
  // Both min and max are 14, so a shorter or longer document raises a size alert.
  wCampo(alfanumerico ? tcStr : tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, doc, "CNPJ(MF)");
  if (!ConferirCNPJ(doc).empty()) wAlerta(ID, "CNPJ", "CNPJ(MF)", ERR_MSG_INVALIDO);
}

void TGerador::wCampoCPF(std::string_view ID, std::string_view CPF, int cPais, bool obrigatorio) {
  if (cPais != 1058) {
    wCampo(tcStr, ID, "CPF", 0, 0, 1, "", "CPF");
    return;
  }
  const std::string doc = ApenasNumerosDocumento(CPF);
  // Both min and max are 11; tcEsp also alerts when the document has anything but digits.
  wCampo(tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, doc, "CPF");
  if (!ConferirCPF(doc).empty()) wAlerta(ID, "CPF", "CPF", ERR_MSG_INVALIDO);
}

bool TGerador::SalvarArquivo(const std::string &CaminhoArquivo,
                             TpcnFormatoGravacao FormatoGravacao) {
  // fgTXT selects the TXT buffer, and every other format selects the XML buffer; a final '\n' is
  // added to a copy before writing.
  const std::string &conteudo = FormatoGravacao == fgTXT ? ArquivoFormatoTXT : ArquivoFormatoXML;
  GravarArquivoAtomico(CaminhoArquivo, conteudo + '\n');
  // The result is true whenever the write call returns.
  return true;
}
