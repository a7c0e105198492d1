#include "nfe/security/ArquivoPrivado.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

std::string Erro() { return std::strerror(errno); }

struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

void GravarArquivoPrivado(const std::filesystem::path &caminho, std::string_view dados) {
  std::string temporario = caminho.string() + ".XXXXXX";
  Descritor d;
  d.fd = mkstemp(temporario.data());  // O_EXCL, mode 0600
  if (d.fd < 0) throw EFiscalDFeException("Erro ao gravar o arquivo " + caminho.string() + ": " + Erro());
  auto falhar = [&](const std::string &motivo) {
    unlink(temporario.c_str());
    throw EFiscalDFeException("Erro ao gravar o arquivo " + caminho.string() + ": " + motivo);
  };
  if (fchmod(d.fd, S_IRUSR | S_IWUSR) != 0) falhar(Erro());
  std::size_t escrito = 0;
  while (escrito < dados.size()) {
    const ssize_t n = write(d.fd, dados.data() + escrito, dados.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      falhar(Erro());
    }
    escrito += static_cast<std::size_t>(n);
  }
  if (fsync(d.fd) != 0) falhar(Erro());
  const int fd = d.fd;
  d.fd = -1;
  if (close(fd) != 0) falhar(Erro());
  if (rename(temporario.c_str(), caminho.c_str()) != 0) falhar(Erro());
}

std::string LerArquivoPrivado(const std::filesystem::path &caminho) {
  const std::string nome = caminho.string();
  Descritor d;
  d.fd = open(nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (d.fd < 0) {
    if (errno == ELOOP)
      throw EFiscalDFeException("Arquivo de chave privada " + nome +
                                " é um link simbólico: uso recusado");
    throw EFiscalDFeException("Erro ao abrir o arquivo de chave privada " + nome + ": " + Erro());
  }
  struct stat st {};
  if (fstat(d.fd, &st) != 0)
    throw EFiscalDFeException("Erro ao abrir o arquivo de chave privada " + nome + ": " + Erro());
  if (!S_ISREG(st.st_mode))
    throw EFiscalDFeException("Arquivo de chave privada " + nome +
                              " não é um arquivo comum: uso recusado");
  if (st.st_uid != geteuid())
    throw EFiscalDFeException("Arquivo de chave privada " + nome +
                              " pertence a outro usuário: uso recusado");
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw EFiscalDFeException("Arquivo de chave privada " + nome +
                              " pode ser acessado por outros usuários (permissões " + modo +
                              "): uso recusado. Corrija com: chmod 600 " + nome);
  }
  std::string conteudo;
  conteudo.reserve(static_cast<std::size_t>(st.st_size) + 1);  // one buffer, wiped by the caller
  char buf[4096];
  for (;;) {
    const ssize_t n = read(d.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ssl::Limpar(conteudo);
      ssl::LimparMemoria(buf, sizeof buf);
      throw EFiscalDFeException("Erro ao ler o arquivo de chave privada " + nome + ": " + Erro());
    }
    if (n == 0) break;
    conteudo.append(buf, static_cast<std::size_t>(n));
  }
  ssl::LimparMemoria(buf, sizeof buf);
  return conteudo;
}
