#include "nfe/model/Mapeamento.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

TMapeamento TMapeamento::DoArquivo(int fd, std::size_t tamanho) noexcept {
  if (tamanho == 0) {
    errno = EINVAL;
    return {};
  }
  void *p = ::mmap(nullptr, tamanho, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return {};
  return {static_cast<char *>(p), tamanho};
}

TMapeamento &TMapeamento::operator=(TMapeamento &&o) noexcept {
  if (this != &o) {
    if (FBytes) ::munmap(FBytes, FTamanho);
    FBytes = std::exchange(o.FBytes, nullptr);
    FTamanho = std::exchange(o.FTamanho, 0);
  }
  return *this;
}

TMapeamento::~TMapeamento() {
  if (FBytes) ::munmap(FBytes, FTamanho);
}

namespace {

std::uintptr_t Pagina() noexcept {
  static const auto pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return pagina;
}

}  // namespace

void TMapeamento::Liberar(std::size_t inicio, std::size_t fim) const noexcept {
  if (!FBytes || inicio >= fim || inicio >= FTamanho) return;
  // The mapping starts on a page, and its last page is whole.
  const std::uintptr_t pagina = Pagina();
  const auto comeco = reinterpret_cast<std::uintptr_t>(FBytes);
  const std::uintptr_t de = (comeco + inicio) / pagina * pagina;
  const std::uintptr_t ate = (comeco + std::min(fim, FTamanho) + pagina - 1) / pagina * pagina;
  ::madvise(reinterpret_cast<void *>(de), ate - de, MADV_DONTNEED);
}

void TMapeamento::LiberarAntesDe(std::size_t fim) const noexcept {
  // What one page table covers: the system maps the pages around one read,
  // as far as that table reaches.
  constexpr std::uintptr_t bloco = std::uintptr_t{2} << 20;
  if (!FBytes) return;
  const auto comeco = reinterpret_cast<std::uintptr_t>(FBytes);
  const std::uintptr_t ate = (comeco + std::min(fim, FTamanho)) / bloco * bloco;
  // Pages already given back cost the system a walk of the range, no flush.
  if (ate > comeco) ::madvise(FBytes, ate - comeco, MADV_DONTNEED);
}
