// A file's bytes mapped read-only into memory, unmapped when their owner
// dies:
//
//   TMapeamento mapa = TMapeamento::DoArquivo(fd.get(), tamanho);
//   if (!mapa) ...errno...
//   std::string_view bytes = mapa.Bytes();
//   mapa.Liberar(0, lidos);   // read again from the file if touched again
//
// The mapping is private and never written, so what the pages hold is what
// the file holds; map only a file no one else can change (a private copy):
// a file truncated under a mapping kills its reader with SIGBUS.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

class TMapeamento {
public:
  TMapeamento() = default;
  // The first `tamanho` bytes of `fd`.  Empty, with errno set, when the
  // system refuses or `tamanho` is 0.
  static TMapeamento DoArquivo(int fd, std::size_t tamanho) noexcept;

  TMapeamento(TMapeamento &&o) noexcept
      : FBytes(std::exchange(o.FBytes, nullptr)), FTamanho(std::exchange(o.FTamanho, 0)) {}
  TMapeamento &operator=(TMapeamento &&o) noexcept;
  TMapeamento(const TMapeamento &) = delete;
  TMapeamento &operator=(const TMapeamento &) = delete;
  ~TMapeamento();

  explicit operator bool() const noexcept { return FBytes != nullptr; }
  std::string_view Bytes() const noexcept { return {FBytes, FTamanho}; }
  // Gives the memory of every page that holds a byte of [inicio, fim) back to
  // the system, with the pages before them in the same 2 MB block of address
  // space: a page read maps its neighbours too (never across such a block),
  // pages given back before among them, which would otherwise stay.  Touched
  // again, a page is read again from the file.  Safe to call from several
  // threads at once, and while others read the bytes.
  void Liberar(std::size_t inicio, std::size_t fim) const noexcept;

private:
  TMapeamento(char *bytes, std::size_t tamanho) noexcept : FBytes(bytes), FTamanho(tamanho) {}

  char *FBytes = nullptr;
  std::size_t FTamanho = 0;
};
