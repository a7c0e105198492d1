#include "nfe/model/ArquivoAtomico.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "nfe/model/Descritor.h"
#include "nfe/model/ErroSistema.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Falhar(const fs::path &caminho, int erro) {
  throw EFiscalDFeException("Não foi possível gravar o arquivo " + caminho.string() + ": " +
                            DescricaoErroSistema(erro));
}

}  // namespace

void GravarArquivoAtomico(const fs::path &caminho, std::string_view dados, mode_t modo) {
  const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
  // The process id in the name tells a temporary of a writer that died from
  // one still being written (RemoverTemporariosOrfaos).
  std::string modelo =
      (pasta / ("." + caminho.filename().string() + "." + std::to_string(getpid()) + ".XXXXXX"))
          .string();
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

namespace {

// The process id of a temporary's name ".NAME.PID.XXXXXX", or 0.
pid_t ProcessoDoTemporario(const std::string &nome) {
  if (nome.size() < 11 || nome[0] != '.') return 0;
  const std::size_t sufixo = nome.size() - 7;
  if (nome[sufixo] != '.') return 0;
  for (std::size_t i = sufixo + 1; i < nome.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(nome[i]))) return 0;
  const std::size_t ponto = nome.rfind('.', sufixo - 1);
  if (ponto == std::string::npos || ponto < 2 || ponto + 1 == sufixo || ponto + 11 < sufixo)
    return 0;
  long pid = 0;
  for (std::size_t i = ponto + 1; i < sufixo; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(nome[i]))) return 0;
    pid = pid * 10 + (nome[i] - '0');
  }
  return pid > 0 && pid <= 0x3fffffff ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

int RemoverTemporariosOrfaos(const fs::path &pasta) {
  int removidos = 0;
  std::error_code erro;
  fs::directory_iterator it(pasta, erro);
  for (; !erro && it != fs::directory_iterator(); it.increment(erro)) {
    const pid_t pid = ProcessoDoTemporario(it->path().filename().string());
    std::error_code tipo;
    if (pid == 0 || pid == getpid() || !it->is_regular_file(tipo)) continue;
    // Only a process that is gone: one that runs may be about to rename it.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (fs::remove(it->path(), erro)) ++removidos;
    erro.clear();
  }
  return removidos;
}
