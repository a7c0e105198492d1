// The one INI reader of the project (the endpoint table, the communicator's
// settings): an INI text held in memory, sections in file order, keys in
// section order, names compared without regard to (ASCII) case.  Built once
// from the text and then only read, so one instance can serve any number of
// look-ups (and any number of threads).
//
// Syntax accepted: "[name]" opens a section; "key=value" lines follow (blanks
// around key and value are dropped, the value keeps any further '=');
// lines starting with ';' or '#' are comments; keys before the first section
// belong to the section with the empty name.  CR LF, LF, a lone CR and a
// UTF-8 byte-order mark are all accepted.  A section named twice is one
// section; a key named twice in a section keeps its first value.
//
// Nothing is refused: what the text does not say clearly is kept aside for
// the caller to judge, with its line number (1 for the first line): a "["
// line without its "]", a line without "=" or without a key name
// (LinhasInvalidas) and the later occurrences of a key (ChavesRepetidas).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ini {
// Case-blind hashing and comparison, usable with std::string_view keys so a
// look-up allocates nothing.
struct HashSemCaixa {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct IgualSemCaixa {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
template <class T>
using MapaSemCaixa = std::unordered_map<std::string, T, HashSemCaixa, IgualSemCaixa>;
}  // namespace ini

class TIniSecao {
public:
  struct TChave {
    std::string Nome;  // as written
    std::string Valor;
    int Linha = 0;
  };

  const std::string &Nome() const { return FNome; }
  // Keys in the order of the text.
  const std::vector<TChave> &Chaves() const { return FChaves; }
  bool ExisteChave(std::string_view chave) const;
  // Value of `chave`, or `padrao` when the key is absent.
  std::string Ler(std::string_view chave, std::string_view padrao = {}) const;
  // nullptr when the key is absent.
  const std::string *Valor(std::string_view chave) const;

private:
  friend class TIniTexto;
  // False when the key was already there (the first value stays).
  bool Adicionar(std::string chave, std::string valor, int linha);

  std::string FNome;
  std::vector<TChave> FChaves;
  ini::MapaSemCaixa<std::size_t> FIndice;  // key name -> FChaves index
};

class TIniTexto {
public:
  struct TLinha {
    int Numero = 0;
    std::string Texto;  // trimmed
  };
  struct TRepeticao {
    int Numero = 0;
    std::string Secao, Chave;
  };

  TIniTexto() = default;
  explicit TIniTexto(std::string_view texto);

  // Sections in the order of the text.
  const std::vector<TIniSecao> &Secoes() const { return FSecoes; }
  bool ExisteSecao(std::string_view secao) const { return Secao(secao) != nullptr; }
  // nullptr when the section does not exist.
  const TIniSecao *Secao(std::string_view secao) const;
  // Value of `chave` in `secao`, or `padrao` when either is absent.
  std::string Ler(std::string_view secao, std::string_view chave,
                  std::string_view padrao = {}) const;

  const std::vector<TLinha> &LinhasInvalidas() const { return FInvalidas; }
  const std::vector<TRepeticao> &ChavesRepetidas() const { return FRepetidas; }

private:
  TIniSecao &SecaoParaEscrever(std::string_view nome);

  std::vector<TIniSecao> FSecoes;
  std::vector<TLinha> FInvalidas;
  std::vector<TRepeticao> FRepetidas;
  ini::MapaSemCaixa<std::size_t> FIndice;  // section name -> FSecoes index
};
