#include "nfe/model/ArquivoAtomico.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "nfe/model/ErroSistema.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

std::string Mensagem(const fs::path &caminho, int erro) {
  return "Não foi possível gravar o arquivo " + caminho.string() + ": " +
         DescricaoErroSistema(erro);
}

fs::path PastaDe(const fs::path &caminho) {
  return caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
}

// 0 or errno.
int EscreverTudo(int fd, std::string_view dados) {
  std::size_t escrito = 0;
  while (escrito < dados.size()) {
    const ssize_t n = write(fd, dados.data() + escrito, dados.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    escrito += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes of a group's files running at once, and the fewest files that
// make one more thread worth it.  Measured with `nfe preparar` on a virtual
// disk: eight at once cut by a third the time its threads stood idle,
// waiting for the disk; four, by less than half as much.
constexpr std::size_t MaxFlushesJuntos = 8;
constexpr std::size_t ArquivosPorThreadDeFlush = 8;

// Flushes a folder, so that the renames in it survive a power cut; 0 or
// errno.  Some file systems refuse fsync on a folder (or opening one for
// it): the files themselves are flushed already, which is all they offer.
int FlushPasta(const fs::path &pasta) {
  const TDescritor dir(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return 0;
  if (fsync(dir.get()) == 0) return 0;
  const int erro = errno;
  return erro == EINVAL || erro == ENOTSUP || erro == EBADF || erro == EROFS ? 0 : erro;
}

}  // namespace

void TGravacaoEmGrupo::Adicionar(const fs::path &caminho, std::string_view dados, mode_t modo) {
  // The process id in the name tells a temporary of a writer that died from
  // one still being written (RemoverTemporariosOrfaos).
  std::string modelo = (PastaDe(caminho) / ("." + caminho.filename().string() + "." +
                                            std::to_string(getpid()) + ".XXXXXX"))
                           .string();
  TDescritor fd(mkostemp(modelo.data(), O_CLOEXEC));  // O_EXCL, 0600 until told otherwise
  if (!fd) throw EFiscalDFeException(Mensagem(caminho, errno));
  // Set explicitly: reading the umask would mean changing it, which is not
  // thread-safe.
  int erro = fchmod(fd.get(), modo) == 0 ? 0 : errno;
  if (erro == 0) erro = EscreverTudo(fd.get(), dados);
  if (erro != 0) {
    fd.reset();
    unlink(modelo.c_str());
    throw EFiscalDFeException(Mensagem(caminho, erro));
  }
  // No early writeback (sync_file_range) here: with the group flushed by
  // several threads in Concluir, starting each file's writes as it is made
  // cost `nfe preparar` 7% more CPU and 4% more time, not less.
  FArquivos.push_back({caminho, std::move(modelo), std::move(fd)});
}

std::vector<std::string> TGravacaoEmGrupo::Concluir() {
  std::vector<TArquivo> arquivos = std::move(FArquivos);
  FArquivos.clear();
  std::vector<int> codigos(arquivos.size(), 0);
  // Every temporary on disk first, so that a name is only ever replaced by
  // a whole file.  The first flush commits the file system's journal with
  // the whole group in it; each of the others still waits for the disk to
  // empty its cache, unless another flush is under way then, which it joins.
  // So a big group is flushed by a few threads at once: as many flushes, a
  // fraction of the waiting.
  std::atomic<std::size_t> proximo{0};
  auto flush = [&] {
    for (std::size_t i; (i = proximo.fetch_add(1)) < arquivos.size();) {
      TArquivo &a = arquivos[i];
      codigos[i] = fsync(a.Fd.get()) == 0 ? 0 : errno;
      if (const int aoFechar = a.Fd.fechar(); codigos[i] == 0) codigos[i] = aoFechar;
    }
  };
  {
    std::vector<std::jthread> ajudantes;
    const std::size_t threads =
        std::min(MaxFlushesJuntos, arquivos.size() / ArquivosPorThreadDeFlush);
    try {
      while (ajudantes.size() + 1 < threads) ajudantes.emplace_back(flush);
    } catch (const std::exception &) {
      // No thread (or memory for one) to spare: the files are flushed by
      // those there are, and none is left out of the renames below.
    }
    flush();
  }
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    TArquivo &a = arquivos[i];
    if (codigos[i] == 0 && std::rename(a.Temporario.c_str(), a.Caminho.c_str()) != 0)
      codigos[i] = errno;
    if (codigos[i] != 0) unlink(a.Temporario.c_str());
  }
  // Then each folder once: its renames become durable together.
  std::set<fs::path> pastas;
  for (std::size_t i = 0; i < arquivos.size(); ++i)
    if (codigos[i] == 0) pastas.insert(PastaDe(arquivos[i].Caminho));
  for (const fs::path &pasta : pastas) {
    const int erro = FlushPasta(pasta);
    if (erro == 0) continue;
    for (std::size_t i = 0; i < arquivos.size(); ++i)
      if (codigos[i] == 0 && PastaDe(arquivos[i].Caminho) == pasta) codigos[i] = erro;
  }
  std::vector<std::string> erros(arquivos.size());
  for (std::size_t i = 0; i < arquivos.size(); ++i)
    if (codigos[i] != 0) erros[i] = Mensagem(arquivos[i].Caminho, codigos[i]);
  return erros;
}

TGravacaoEmGrupo::~TGravacaoEmGrupo() {
  for (TArquivo &a : FArquivos) {
    a.Fd.reset();
    unlink(a.Temporario.c_str());
  }
}

void GravarArquivoAtomico(const fs::path &caminho, std::string_view dados, mode_t modo) {
  TGravacaoEmGrupo grupo;
  grupo.Adicionar(caminho, dados, modo);
  if (const std::string erro = grupo.Concluir().front(); !erro.empty())
    throw EFiscalDFeException(erro);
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
