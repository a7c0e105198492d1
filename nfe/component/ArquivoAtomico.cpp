#include "nfe/component/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Falhar(const fs::path &caminho, int erro) {
  throw EFiscalDFeException("Não foi possível gravar o arquivo " + caminho.string() + ": " +
                            std::strerror(erro));
}

}  // namespace

void GravarArquivoAtomico(const fs::path &caminho, std::string_view dados) {
  const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
  std::string modelo = (pasta / ("." + caminho.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(modelo.data());
  if (fd < 0) Falhar(caminho, errno);
  // mkstemp creates 0600; a note file is as readable as any other file.
  // (Reading the umask would mean changing it, which is not thread-safe.)
  fchmod(fd, 0644);

  std::size_t escrito = 0;
  int erro = 0;
  while (escrito < dados.size()) {
    const ssize_t n = write(fd, dados.data() + escrito, dados.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      erro = errno;
      break;
    }
    escrito += static_cast<std::size_t>(n);
  }
  if (erro == 0 && fsync(fd) != 0) erro = errno;
  if (close(fd) != 0 && erro == 0) erro = errno;
  if (erro == 0 && std::rename(modelo.c_str(), caminho.c_str()) != 0) erro = errno;
  if (erro != 0) {
    unlink(modelo.c_str());
    Falhar(caminho, erro);
  }
}
