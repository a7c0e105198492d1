/*
 * Parses the INI text once, line by line, into sections and keys kept in text order, each vector
 * paired with a case-blind name index. The constructor is the only writer: it gets sections
 * through SecaoParaEscrever, adds keys through TIniSecao::Adicionar, and sets aside malformed
 * lines and repeated keys; every later call only reads.
 */
#include "nfe/model/IniTexto.h"

namespace {

// Only a to z are folded, without regard to locale, so the bytes of accented UTF-8 letters are
// left as they are and "ação" still differs from "AÇÃO".
constexpr char MaiusculaAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EhBranco(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view Aparar(std::string_view s) {
  while (!s.empty() && EhBranco(s.front())) s.remove_prefix(1);
  while (!s.empty() && EhBranco(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

namespace ini {

// Hashes the same upper-cased bytes that IgualSemCaixa compares, so names that are equal without
// regard to case always get the same hash.
std::size_t HashSemCaixa::operator()(std::string_view s) const noexcept {
  // FNV-1a over the upper-cased bytes.
  std::size_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(MaiusculaAscii(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool IgualSemCaixa::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (MaiusculaAscii(a[i]) != MaiusculaAscii(b[i])) return false;
  return true;
}

}  // namespace ini

bool TIniSecao::ExisteChave(std::string_view chave) const {
  return FIndice.find(chave) != FIndice.end();
}

const std::string *TIniSecao::Valor(std::string_view chave) const {
  auto it = FIndice.find(chave);
  return it == FIndice.end() ? nullptr : &FChaves[it->second].Valor;
}

// A key written as "k=" is present, so its empty value is returned instead of padrao.
std::string TIniSecao::Ler(std::string_view chave, std::string_view padrao) const {
  const std::string *v = Valor(chave);
  return v ? *v : std::string(padrao);
}

bool TIniSecao::Adicionar(std::string chave, std::string valor, int linha) {
  if (FIndice.find(chave) != FIndice.end()) return false;  // the first occurrence wins
  // The index entry copies chave before chave is moved into FChaves; in the other order the index
  // would hold a moved-from name.
  FIndice.emplace(chave, FChaves.size());
  FChaves.push_back({std::move(chave), std::move(valor), linha});
  return true;
}

// Section names compare without case, so "[Geral]" and "[GERAL]" reach one section, named as first
// written; the returned reference lasts only until a later new section grows FSecoes.
TIniSecao &TIniTexto::SecaoParaEscrever(std::string_view nome) {
  auto it = FIndice.find(nome);
  if (it != FIndice.end()) return FSecoes[it->second];
  FIndice.emplace(std::string(nome), FSecoes.size());
  FSecoes.emplace_back();
  FSecoes.back().FNome = std::string(nome);
  return FSecoes.back();
}

TIniTexto::TIniTexto(std::string_view texto) {
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);

  TIniSecao *atual = nullptr;
  for (int numero = 1; !texto.empty(); ++numero) {
    const std::size_t fim = texto.find_first_of("\r\n");
    std::string_view linha = Aparar(texto.substr(0, fim));
    if (fim == std::string_view::npos) {
      texto = {};
    } else {
      const bool crlf = texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n';
      texto.remove_prefix(fim + (crlf ? 2 : 1));
    }
    if (linha.empty() || linha.front() == ';' || linha.front() == '#') continue;

    if (linha.front() == '[') {
      if (linha.back() == ']')
        atual = &SecaoParaEscrever(Aparar(linha.substr(1, linha.size() - 2)));
      else
        FInvalidas.push_back({numero, std::string(linha)});
      continue;
    }
    const std::size_t igual = linha.find('=');
    const std::string_view chave =
        igual == std::string_view::npos ? std::string_view() : Aparar(linha.substr(0, igual));
    if (chave.empty()) {
      FInvalidas.push_back({numero, std::string(linha)});
      continue;
    }
    // The section with the empty name is created only when a key comes before any header; a "[]"
    // header reaches this same section.
    if (!atual) atual = &SecaoParaEscrever("");
    // Only the first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
    if (!atual->Adicionar(std::string(chave), std::string(Aparar(linha.substr(igual + 1))), numero))
      FRepetidas.push_back({numero, atual->Nome(), std::string(chave)});
  }
}

const TIniSecao *TIniTexto::Secao(std::string_view secao) const {
  auto it = FIndice.find(secao);
  return it == FIndice.end() ? nullptr : &FSecoes[it->second];
}

std::string TIniTexto::Ler(std::string_view secao, std::string_view chave,
                           std::string_view padrao) const {
  const TIniSecao *s = Secao(secao);
  return s ? s->Ler(chave, padrao) : std::string(padrao);
}
