#include "nfe/component/XmlUTF8.h"

#include <algorithm>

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
  const std::size_t fim = texto.find("?>", i + 5);
  return fim == std::string_view::npos ? 0 : fim + 2;
}

}  // namespace

bool XmlDeclaraUTF8(std::string_view texto) noexcept {
  char inicio[50];
  const std::size_t n = std::min<std::size_t>(texto.size(), sizeof inicio);
  std::transform(texto.begin(), texto.begin() + static_cast<std::ptrdiff_t>(n), inicio, Minuscula);
  const std::string_view v(inicio, n);
  const std::size_t encoding = v.find("encoding");
  return encoding != std::string_view::npos && v.find("utf-8", encoding + 8) != std::string_view::npos;
}

bool XmlAssinado(std::string_view texto) noexcept {
  static constexpr std::string_view alvo = "<signature";
  for (std::size_t p = texto.find('<'); p != std::string_view::npos; p = texto.find('<', p + 1)) {
    if (texto.size() - p < alvo.size()) return false;
    std::size_t i = 1;
    while (i < alvo.size() && Minuscula(texto[p + i]) == alvo[i]) ++i;
    if (i == alvo.size()) return true;
  }
  return false;
}

std::string TextoUTF8(std::string texto) {
  if (leitor::Utf8Valido(texto)) return texto;
  return leitor::Windows1252ParaUtf8(texto);
}

std::string ConverterParaUTF8(std::string texto) {
  if (std::string_view(texto).substr(0, 3) == MarcaUTF8) texto.erase(0, 3);
  texto = TextoUTF8(std::move(texto));
  if (XmlDeclaraUTF8(texto)) return texto;
  const std::size_t fim = FimDaDeclaracaoInicial(texto);
  std::string r;
  r.reserve(DeclaracaoUTF8.size() + texto.size() - fim);
  r += DeclaracaoUTF8;
  r.append(texto, fim, std::string::npos);
  return r;
}

void RemoverDeclaracaoXml(std::string &texto) {
  const std::size_t inicio = texto.find("<?");
  if (inicio == std::string::npos) return;
  const std::size_t fim = texto.find("?>", inicio + 2);
  if (fim == std::string::npos) return;
  texto.erase(inicio, fim + 2 - inicio);
}
