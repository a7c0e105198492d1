#include "nfe/xml/LeitorEntrada.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include "nfe/model/Descritor.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/LeituraArquivo.h"
#include "nfe/xml/LeitorDocumento.h"

namespace leitor {
namespace {

constexpr std::size_t kLimite = TLeitorDocumento::TamanhoMaximo;
constexpr std::size_t kBloco = std::size_t{1} << 16;

EFiscalDFeException AcimaDoLimite(const std::string &nome) {
  return EFiscalDFeException((nome.empty() ? std::string("O documento XML") : "O arquivo " + nome) +
                             " passa de " + std::to_string(kLimite) + " bytes, o limite do leitor");
}

}  // namespace

std::string LerBytesDoArquivo(const std::string &caminho) {
  const bool entradaPadrao = caminho == "-";
  const std::string nome = entradaPadrao ? std::string("da entrada padrão") : caminho;
  auto falha = [&](int erro) { return EFiscalDFeException(MensagemFalhaArquivo(nome, erro)); };
  // Standard input stays open: only a file opened here is closed here.
  TDescritor aberto(entradaPadrao ? -1 : ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  const int fd = entradaPadrao ? STDIN_FILENO : aberto.get();
  if (fd < 0) throw falha(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw falha(errno);
  if (S_ISDIR(st.st_mode)) throw falha(EISDIR);

  std::string bytes;
  if (S_ISREG(st.st_mode)) {
    const auto tamanho = static_cast<std::size_t>(st.st_size);
    if (tamanho > kLimite)
      throw EFiscalDFeException("O arquivo " + nome + " tem " + std::to_string(tamanho) +
                                " bytes; o limite é de " + std::to_string(kLimite) + " bytes");
    bytes.reserve(tamanho + kBloco);
  }
  // Read to the end, whatever the size said: a file may grow while read, and
  // pipes and devices have none.
  std::size_t lidos = 0;
  while (true) {
    if (bytes.size() < lidos + kBloco) bytes.resize(lidos + kBloco);
    const ssize_t n = ::read(fd, bytes.data() + lidos, kBloco);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    // The same file may hold a certificate or a password: what was read of
    // it is wiped before the failure is told.
    if (n < 0 || lidos + static_cast<std::size_t>(n) > kLimite) {
      const int erro = n < 0 ? errno : 0;
      explicit_bzero(bytes.data(), bytes.size());
      throw erro != 0 ? falha(erro) : AcimaDoLimite(nome);
    }
    lidos += static_cast<std::size_t>(n);
  }
  bytes.resize(lidos);
  return bytes;
}

std::string LerBytesDoStream(std::istream &entrada) {
  std::string bytes;
  char bloco[kBloco];
  while (entrada.read(bloco, sizeof bloco) || entrada.gcount() > 0) {
    bytes.append(bloco, static_cast<std::size_t>(entrada.gcount()));
    if (bytes.size() > kLimite) throw AcimaDoLimite("");
  }
  if (entrada.bad()) throw EFiscalDFeException("Não foi possível ler o XML do stream");
  return bytes;
}

}  // namespace leitor
