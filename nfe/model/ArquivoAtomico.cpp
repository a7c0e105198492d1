#include "nfe/model/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nfe/model/Descritor.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Falhar(const fs::path &caminho, int erro) {
  throw EFiscalDFeException("Não foi possível gravar o arquivo " + caminho.string() + ": " +
                            std::strerror(erro));
}

}  // namespace

void GravarArquivoAtomico(const fs::path &caminho, std::string_view dados, mode_t modo) {
  const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
  std::string modelo = (pasta / ("." + caminho.filename().string() + ".XXXXXX")).string();
  TDescritor fd(mkstemp(modelo.data()));  // O_EXCL, 0600 until told otherwise
  if (!fd) Falhar(caminho, errno);
  // Set explicitly: reading the umask would mean changing it, which is not
  // thread-safe.
  int erro = fchmod(fd.get(), modo) == 0 ? 0 : errno;

  std::size_t escrito = 0;
  while (erro == 0 && escrito < dados.size()) {
    const ssize_t n = write(fd.get(), dados.data() + escrito, dados.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      erro = errno;
      break;
    }
    escrito += static_cast<std::size_t>(n);
  }
  if (erro == 0 && fsync(fd.get()) != 0) erro = errno;
  if (const int aoFechar = fd.fechar(); erro == 0) erro = aoFechar;
  if (erro == 0 && std::rename(modelo.c_str(), caminho.c_str()) != 0) erro = errno;
  if (erro != 0) {
    unlink(modelo.c_str());
    Falhar(caminho, erro);
  }
  // The rename lives in the folder: flush it too.  Some file systems refuse
  // fsync on a folder; the file itself is already safe then.
  const TDescritor dir(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) fsync(dir.get());
}
