#include "nfe/security/ArquivoPrivado.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/Descritor.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

std::string Erro() {
  return std::strerror(errno);
}

}  // namespace

void GravarArquivoPrivado(const std::filesystem::path &caminho, std::string_view dados) {
  GravarArquivoAtomico(caminho, dados, S_IRUSR | S_IWUSR);
}

std::string LerArquivoPrivado(const std::filesystem::path &caminho) {
  const std::string nome = caminho.string();
  const TDescritor fd(open(nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP)
      throw EFiscalDFeException("Arquivo de chave privada " + nome +
                                " é um link simbólico: uso recusado");
    throw EFiscalDFeException("Erro ao abrir o arquivo de chave privada " + nome + ": " + Erro());
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0)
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
    const ssize_t n = read(fd.get(), buf, sizeof buf);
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
