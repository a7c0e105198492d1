#include "nfe/component/XmlUTF8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nfe/xml/LeitorConversao.h"

namespace {

constexpr std::string_view MarcaUTF8 = "\xEF\xBB\xBF";

char Minuscula(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Where the declaration at the start of the text (after blanks) ends, or 0
// when the text does not start with one.
std::size_t FimDaDeclaracaoInicial(std::string_view texto) noexcept {
  std::size_t i = 0;
  while (i < texto.size() && static_cast<unsigned char>(texto[i]) <= ' ') ++i;
  if (texto.substr(i, 5) != "<?xml" || i + 5 >= texto.size()) return 0;
  const char depois = texto[i + 5];
  if (depois != ' ' && depois != '\t' && depois != '\r' && depois != '\n' && depois != '?')
    return 0;
  const std::size_t fim = BuscarTexto(texto, "?>", i + 5);
  return fim == std::string_view::npos ? 0 : fim + 2;
}

}  // namespace

std::size_t BuscarTexto(std::string_view texto, std::string_view padrao, std::size_t de) noexcept {
  return leitor::PosicaoDoTexto(texto, padrao, de);
}

bool XmlDeclaraUTF8(std::string_view texto) noexcept {
  char inicio[50];
  const std::size_t n = std::min<std::size_t>(texto.size(), sizeof inicio);
  std::transform(texto.begin(), texto.begin() + static_cast<std::ptrdiff_t>(n), inicio, Minuscula);
  const std::string_view v(inicio, n);
  const std::size_t encoding = v.find("encoding");
  return encoding != std::string_view::npos &&
         v.find("utf-8", encoding + 8) != std::string_view::npos;
}

bool XmlAssinado(std::string_view texto) noexcept {
  // Every "<signature" has a g in its fourth place, a letter few tags carry:
  // looking at each g (or G) is much quicker than looking at each tag.
  static constexpr std::string_view alvo = "<signature";
  for (const char g : {'g', 'G'}) {
    const char *p = texto.data() + std::min<std::size_t>(3, texto.size());
    const char *const fim = texto.data() + texto.size();
    while (p < fim) {
      p = static_cast<const char *>(std::memchr(p, g, static_cast<std::size_t>(fim - p)));
      if (!p) break;
      const std::size_t inicio = static_cast<std::size_t>(p - texto.data()) - 3;
      if (texto.size() - inicio >= alvo.size()) {
        std::size_t i = 0;
        while (i < alvo.size() && Minuscula(texto[inicio + i]) == alvo[i]) ++i;
        if (i == alvo.size()) return true;
      }
      ++p;
    }
  }
  return false;
}

bool TextoEhUTF8(std::string_view b) noexcept {
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    // 32 bytes of ASCII per step (a note is almost all ASCII), then 8.
    while (i + 32 <= n) {
      std::uint64_t blocos[4];
      std::memcpy(blocos, b.data() + i, 32);
      if ((blocos[0] | blocos[1] | blocos[2] | blocos[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t bloco;
      std::memcpy(&bloco, b.data() + i, 8);
      if (bloco & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(b[i]) < 0x80) {
      ++i;
      continue;
    }
    // One sequence that is not ASCII: the reader's rule decides.
    std::size_t fim = i + 1;
    while (fim < n && fim < i + 4 && (static_cast<unsigned char>(b[fim]) & 0xC0) == 0x80) ++fim;
    if (!leitor::Utf8Valido(b.substr(i, fim - i))) return false;
    i = fim;
  }
  return true;
}

std::string TextoUTF8(std::string texto) {
  if (TextoEhUTF8(texto)) return texto;
  return leitor::Windows1252ParaUtf8(texto);
}

std::string DeclararUTF8(std::string_view texto) {
  if (texto.substr(0, 3) == MarcaUTF8) texto.remove_prefix(3);
  if (XmlDeclaraUTF8(texto)) return std::string(texto);
  texto.remove_prefix(FimDaDeclaracaoInicial(texto));
  std::string r;
  r.reserve(DeclaracaoUTF8.size() + texto.size());
  r += DeclaracaoUTF8;
  r += texto;
  return r;
}

std::string ConverterParaUTF8(std::string texto) {
  if (std::string_view(texto).substr(0, 3) == MarcaUTF8) texto.erase(0, 3);
  texto = TextoUTF8(std::move(texto));
  if (XmlDeclaraUTF8(texto)) return texto;
  return DeclararUTF8(texto);
}

void RemoverDeclaracaoXml(std::string &texto) {
  const std::size_t inicio = BuscarTexto(texto, "<?");
  if (inicio == std::string::npos) return;
  const std::size_t fim = BuscarTexto(texto, "?>", inicio + 2);
  if (fim == std::string::npos) return;
  texto.erase(inicio, fim + 2 - inicio);
}
