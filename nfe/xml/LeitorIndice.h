// The index of a document's tags (see LeitorDocumento.h): for every key (a
// tag name without case and the character after it) the positions of its
// opening and of its closing tags, in document order, and the position of
// every '<'.
//
// It is filled tag by tag, in document order, by whoever walks the text:
// the writer of the plain form (LeitorNormalizacao.cpp) as it writes each
// tag, or a scan of a text taken as it is.  Marca is the inner step of both
// and is inline here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TIndiceDeMarcas {
public:
  // Buffers sized for a text of that many bytes (a tag every dozen bytes).
  explicit TIndiceDeMarcas(std::size_t tamanhoTexto);
  // The index of `texto`, scanned for its tags.
  explicit TIndiceDeMarcas(const std::string &texto);

  // A '<' without key (a pattern can still start there).
  void Marca(std::uint32_t posicao) { Acrescentar(posicao, 0); }
  // A tag bearing `chave` (leitor_chave::Chave), an end tag when `fecha`.
  void Marca(std::uint32_t posicao, std::uint32_t chave, bool fecha) {
    std::size_t c = Celula(chave);
    while (FCelulas[c].grupo != 0 && FCelulas[c].chave != chave) c = (c + 1) & FMascara;
    std::uint32_t grupo = FCelulas[c].grupo;
    if (grupo == 0) grupo = NovaChave(c, chave);
    const std::uint32_t l = 2 * grupo - 1 + (fecha ? 1 : 0);
    ++FQuantidade[l];
    Acrescentar(posicao, l);
  }
  // After the last tag: the lists laid out for the look-ups.
  void Concluir();

  // k + 1 for the k-th key found, 0 when no tag bears `chave`.
  std::uint32_t Grupo(std::uint32_t chave) const noexcept {
    const std::size_t mascara = tabela.size() - 1;
    for (std::size_t c = Celula(chave); tabela[c].grupo != 0; c = (c + 1) & mascara)
      if (tabela[c].chave == chave) return tabela[c].grupo;
    return 0;
  }
  // The opening (or closing) tags of the key k + 1 = `grupo`.
  std::span<const std::uint32_t> Lista(std::uint32_t grupo, bool fecha) const noexcept {
    const std::size_t l = 2 * (grupo - 1) + (fecha ? 1 : 0);
    return {porChave.data() + inicio[l], inicio[l + 1] - inicio[l]};
  }
  // Every '<' of the document, in order (patterns without a key are looked
  // for at each).
  const std::vector<std::uint32_t> &Posicoes() const noexcept { return posicoes; }

private:
  struct TCelula {
    std::uint32_t chave = 0;
    std::uint32_t grupo = 0;  // k + 1; 0: free
  };

  // Where a key's search starts: the high bits of a multiplication, which
  // depend on every bit of the key (names alike in their first characters
  // would crowd together by their low bits).
  std::size_t Celula(std::uint32_t chave) const noexcept {
    return (chave * 0x9E3779B1u) >> (32 - bits);
  }
  void Acrescentar(std::uint32_t posicao, std::uint32_t l) {
    if (tags == FCapacidade) Crescer();
    FPos[tags] = posicao;
    FLis[tags] = l;
    ++tags;
  }
  // The key's group number, after placing it (the table may grow).
  std::uint32_t NovaChave(std::size_t celula, std::uint32_t chave);
  void Crescer();
  // The hot loop works on plain pointers; a vector changes only on a new key
  // or a full buffer, and the pointers are taken again then.
  void Apontar() noexcept {
    FCelulas = tabela.data();
    FMascara = tabela.size() - 1;
    FPos = posicoes.data();
    FLis = lista.data();
    FQuantidade = quantidade.data();
    FCapacidade = lista.size();
  }

  // Per tag: 2k + 1 for an opening tag of the k-th key, 2k + 2 for a
  // closing one, 0 for a '<' without key (what the positions are sorted by).
  std::vector<std::uint32_t> lista;
  std::vector<std::uint32_t> posicoes;
  std::size_t tags = 0;
  std::vector<std::uint32_t> chaves;      // of the k-th key
  std::vector<std::uint32_t> quantidade;  // per list, then where it goes on
  std::vector<TCelula> tabela;            // open addressing, a power of two in size
  unsigned bits = 10;                     // tabela.size() == 1 << bits
  // Key -> the positions of its opening tags and of its closing tags, each
  // in document order: the k-th key (k from 0) has its opening tags at
  // porChave[inicio[2k] .. inicio[2k+1]) and its closing ones up to
  // inicio[2k+2].
  std::vector<std::uint32_t> inicio;
  std::vector<std::uint32_t> porChave;

  TCelula *FCelulas = nullptr;
  std::size_t FMascara = 0;
  std::uint32_t *FPos = nullptr, *FLis = nullptr, *FQuantidade = nullptr;
  std::size_t FCapacidade = 0;
};
