// A file's bytes mapped read-only into memory, unmapped when their owner
// dies:
//
//   TMapeamento mapa = TMapeamento::DoArquivo(fd.get(), tamanho);
//   if (!mapa) ...errno...
//   std::string_view bytes = mapa.Bytes();
//   mapa.LiberarAntesDe(lidos);   // read again from the file if touched again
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
  // the system; touched again, a page is read again from the file.  Safe to
  // call from several threads at once, and while others read the bytes.
  void Liberar(std::size_t inicio, std::size_t fim) const noexcept;
  // The same for every page of the 2 MB blocks of address space that lie
  // wholly before byte `fim`, pages read again since included: for readers
  // that go through the bytes roughly in order, called after each piece
  // read.  At most about two blocks stay resident per reader, and the system
  // does the costly part (a TLB flush on every processor that runs the
  // process) once per block, not once per piece: a page read maps its
  // neighbours too, but never across such a block.
  void LiberarAntesDe(std::size_t fim) const noexcept;

private:
  TMapeamento(char *bytes, std::size_t tamanho) noexcept : FBytes(bytes), FTamanho(tamanho) {}

  char *FBytes = nullptr;
  std::size_t FTamanho = 0;
};
