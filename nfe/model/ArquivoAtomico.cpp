#include "nfe/model/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

std::string Mensagem(const fs::path &caminho, int erro) {
  return "Não foi possível gravar o arquivo " + caminho.string() + ": " +
         MotivoDoErroDeArquivo(erro);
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

std::string MotivoDoErroDeArquivo(int erro) {
  switch (erro) {
    case ENOSPC:
      return "disco cheio (não há espaço no dispositivo)";
    case EFBIG:
      return "arquivo grande demais (o limite de tamanho de arquivo foi atingido)";
    case EDQUOT:
      return "cota de disco esgotada";
    case EIO:
      return "erro de entrada e saída no disco";
    case EROFS:
      return "sistema de arquivos somente para leitura";
    case EACCES:
    case EPERM:
      return "permissão negada";
    case ENOENT:
      return "arquivo ou pasta não encontrado";
    case ENOTDIR:
      return "parte do caminho não é uma pasta";
    case EISDIR:
      return "o nome é de uma pasta";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENAMETOOLONG:
      return "nome de arquivo longo demais";
    default:
      return std::strerror(erro);
  }
}

void TGravacaoEmGrupo::Adicionar(const fs::path &caminho, std::string_view dados, mode_t modo) {
  std::string modelo =
      (PastaDe(caminho) / ("." + caminho.filename().string() + ".XXXXXX")).string();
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
  // The disk starts writing now, while the next files are made; the flush
  // in Concluir then mostly waits for writes already done.
  sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  FArquivos.push_back({caminho, std::move(modelo), std::move(fd)});
}

std::vector<std::string> TGravacaoEmGrupo::Concluir() {
  std::vector<TArquivo> arquivos = std::move(FArquivos);
  FArquivos.clear();
  std::vector<int> codigos(arquivos.size(), 0);
  // Every temporary on disk first, so that a name is only ever replaced by
  // a whole file.  The first flush commits the file system's journal with
  // the whole group in it; the others find little left to do.
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    TArquivo &a = arquivos[i];
    codigos[i] = fsync(a.Fd.get()) == 0 ? 0 : errno;
    if (const int aoFechar = a.Fd.fechar(); codigos[i] == 0) codigos[i] = aoFechar;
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
