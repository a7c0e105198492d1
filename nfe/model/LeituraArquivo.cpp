/*
 * Reads a whole file into one string and turns every failure into an EFiscalDFeException whose
 * text MensagemFalhaArquivo picks from the errno value. LerArquivoInteiro opens the file, checks
 * it with fstat, then reads it in 64 KiB blocks into a string reserved up front, wiping the block
 * afterwards and the partial bytes on a read error.
 */
#include "nfe/model/LeituraArquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nfe/model/Descritor.h"
#include "nfe/model/ErroSistema.h"
#include "nfe/model/FiscalException.h"

std::string MensagemFalhaArquivo(const std::filesystem::path &caminho, int erro) {
  const std::string nome = caminho.string();
  switch (erro) {
    case ENOENT:
    case ENOTDIR:
      return "Arquivo: " + nome + " não encontrado";
    case EISDIR:
      return "Arquivo: " + nome + " é uma pasta, não um arquivo";
    case EACCES:
    case EPERM:
      return "Arquivo: " + nome + " sem permissão de leitura";
    default:
      return "Não foi possível ler o arquivo " + nome + ": " + DescricaoErroSistema(erro);
  }
}

std::string LerArquivoInteiro(const std::filesystem::path &caminho) {
  const auto falha = [&caminho](int erro) {
    return EFiscalDFeException(MensagemFalhaArquivo(caminho, erro));
  };
  TDescritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  // Opening a directory read-only succeeds under POSIX, so the fstat check below is what produces
  // the folder message.
  if (!fd) throw falha(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw falha(errno);
  if (S_ISDIR(st.st_mode)) throw falha(EISDIR);

  std::string bytes;
  // Only a regular file reports a usable size; for a pipe or device the string grows as blocks
  // arrive.
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char bloco[1 << 16];
  int erro = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), bloco, sizeof bloco);
    // A read interrupted by a signal is retried rather than treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) erro = errno;
    // Zero means end of file and a negative count means failure; either way the loop ends.
    if (n <= 0) break;
    bytes.append(bloco, static_cast<std::size_t>(n));
  }
  explicit_bzero(bloco, sizeof bloco);
  if (erro != 0) {
    // Bytes already read are wiped before throwing.
    explicit_bzero(bytes.data(), bytes.size());
    throw falha(erro);
  }
  return bytes;
}
