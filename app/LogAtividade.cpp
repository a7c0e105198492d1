#include "app/LogAtividade.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Descritor.h"
#include "nfe/model/ErroSistema.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FalhaArquivo(const std::string &acao, const fs::path &arquivo, int erro) {
  throw EFiscalDFeException("Não foi possível " + acao + " o arquivo de log " + arquivo.string() +
                            ": " + DescricaoErroSistema(erro));
}

bool EscreverTudo(int fd, const char *p, std::size_t n, std::size_t &escritos) {
  escritos = 0;
  while (escritos < n) {
    const ssize_t r = ::write(fd, p + escritos, n - escritos);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    escritos += static_cast<std::size_t>(r);
  }
  return true;
}

std::string CodificacaoDoSistema() {
  const char *cs = nl_langinfo(CODESET);
  std::string nome = cs ? cs : "";
  if (nome.empty() || nome == "UTF-8" || nome == "utf8" || nome == "ANSI_X3.4-1968" ||
      nome == "ASCII" || nome == "US-ASCII")
    return "UTF-8";
  return nome;
}

bool EhUtf8(const std::string &nome) {
  std::string n;
  for (char c : nome)
    if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n == "UTF8";
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t TamanhoUtf8(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  return 1;
}

}  // namespace

void TLogAtividade::TContador::Consumir(const char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\n') {
      if (CRPendente)
        CRPendente = false;  // second half of CR LF, already counted
      else
        ++Quebras;
      LinhaAberta = false;
    } else if (c == '\r') {
      ++Quebras;
      CRPendente = true;
      LinhaAberta = false;
    } else {
      CRPendente = false;
      LinhaAberta = true;
    }
  }
}

TLogAtividade::TLogAtividade(fs::path pasta, TOpcoesLog opcoes)
    : FPasta(std::move(pasta)), FArquivo(FPasta / kNomeArquivo), FOpcoes(std::move(opcoes)) {
  FCodificacao = FOpcoes.Codificacao.empty() ? CodificacaoDoSistema() : FOpcoes.Codificacao;
  if (!EhUtf8(FCodificacao)) {
    iconv_t cd = iconv_open(FCodificacao.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw EFiscalDFeException("Codificação do arquivo de log não suportada: " + FCodificacao);
    FConversor.reset(cd);
  }
}

TLogAtividade::~TLogAtividade() {
  if (FArquivoFd && FPendenteSync) ::fdatasync(FArquivoFd.get());
}

std::string TLogAtividade::Carimbo() const {
  return FormatDateTime("[dd/mm/yyyy hh:nn:ss", Now());
}

std::string TLogAtividade::Codificar(std::string_view utf8) const {
  if (!FConversor) return std::string(utf8);
  iconv_t cd = static_cast<iconv_t>(FConversor.get());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string saida;
  saida.reserve(utf8.size());
  char *entrada = const_cast<char *>(utf8.data());
  std::size_t restante = utf8.size();
  char bloco[256];
  while (restante > 0) {
    char *destino = bloco;
    std::size_t livre = sizeof(bloco);
    const std::size_t r = iconv(cd, &entrada, &restante, &destino, &livre);
    saida.append(bloco, static_cast<std::size_t>(destino - bloco));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Not representable in the code page (or not UTF-8 at all): one '?'
      // per character, as the Windows conversion does.
      std::size_t n = TamanhoUtf8(static_cast<unsigned char>(*entrada));
      if (n > restante) n = restante;
      entrada += n;
      restante -= n;
      saida += '?';
    }
  }
  return saida;
}

void TLogAtividade::ContarDe(std::uint64_t inicio, std::uint64_t fim) {
  TDescritor fd(::open(FArquivo.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) FalhaArquivo("ler", FArquivo, errno);
  std::vector<char> buffer(1 << 20);
  std::uint64_t pos = inicio;
  while (pos < fim) {
    const std::size_t pedir =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), fim - pos));
    const ssize_t r = ::pread(fd.get(), buffer.data(), pedir, static_cast<off_t>(pos));
    if (r < 0) {
      if (errno == EINTR) continue;
      FalhaArquivo("ler", FArquivo, errno);
    }
    if (r == 0) break;
    FContador.Consumir(buffer.data(), static_cast<std::size_t>(r));
    pos += static_cast<std::uint64_t>(r);
  }
}

void TLogAtividade::Abrir() {
  FArquivoFd.reset();
  TDescritor fd(::open(FArquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) FalhaArquivo("abrir", FArquivo, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FalhaArquivo("abrir", FArquivo, errno);
  FContador = {};
  ContarDe(0, static_cast<std::uint64_t>(st.st_size));
  FTamanho = static_cast<std::uint64_t>(st.st_size);
  FDispositivo = st.st_dev;
  FInode = st.st_ino;
  FArquivoFd = std::move(fd);
}

// The file may have been removed, replaced or added to by someone else since
// the last line (an operator clearing the log, a second instance): follow the
// file by its name, and count only what is new.
void TLogAtividade::Conferir() {
  if (!FArquivoFd) {
    Abrir();
    return;
  }
  struct stat st {};
  if (::stat(FArquivo.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != FDispositivo ||
      static_cast<std::uint64_t>(st.st_ino) != FInode) {
    Abrir();
    return;
  }
  const auto tamanho = static_cast<std::uint64_t>(st.st_size);
  if (tamanho < FTamanho) {
    Abrir();
  } else if (tamanho > FTamanho) {
    ContarDe(FTamanho, tamanho);
    FTamanho = tamanho;
  }
}

void TLogAtividade::Gravar(const std::string &bytes) {
  std::size_t escritos = 0;
  const bool ok = EscreverTudo(FArquivoFd.get(), bytes.data(), bytes.size(), escritos);
  const int erro = errno;
  FContador.Consumir(bytes.data(), escritos);
  FTamanho += escritos;
  FPendenteSync = FPendenteSync || escritos > 0;
  if (!ok) FalhaArquivo("gravar", FArquivo, erro);

  const auto agora = std::chrono::steady_clock::now();
  if (FOpcoes.IntervaloSync.count() == 0 || agora - FUltimoSync >= FOpcoes.IntervaloSync) {
    if (::fdatasync(FArquivoFd.get()) != 0) FalhaArquivo("gravar", FArquivo, errno);
    FPendenteSync = false;
    FUltimoSync = agora;
  }
}

void TLogAtividade::Reiniciar(const std::string &bytes) {
  // The new file replaces the old one whole (the one atomic writer: a
  // temporary of unpredictable name, synced, renamed over it).
  GravarArquivoAtomico(FArquivo, bytes);
  Abrir();
  FPendenteSync = false;
  FUltimoSync = std::chrono::steady_clock::now();
}

void TLogAtividade::Adicionar(std::string_view textoUtf8) {
  std::lock_guard<std::mutex> trava(FMutex);
  Conferir();
  if (FContador.Linhas() >= kLimiteLinhas) {
    // Each line carries the moment it was written: the limit line first.
    std::string conteudo = Carimbo() + "] : " + Codificar(kTextoLimite) + "\r\n";
    conteudo += Carimbo() + "] : " + Codificar(textoUtf8) + "\r\n";
    Reiniciar(conteudo);
    return;
  }
  const std::string linha = Carimbo() + "] : " + Codificar(textoUtf8) + "\r\n";
  // A last line left without its ending (written by someone else) is ended
  // first, so the new line does not run into it.
  Gravar(FContador.LinhaAberta ? "\r\n" + linha : linha);
}

std::uint64_t TLogAtividade::Linhas() {
  std::lock_guard<std::mutex> trava(FMutex);
  Conferir();
  return FContador.Linhas();
}

void TLogAtividade::Sincronizar() {
  std::lock_guard<std::mutex> trava(FMutex);
  if (FArquivoFd && FPendenteSync) {
    if (::fdatasync(FArquivoFd.get()) != 0) FalhaArquivo("gravar", FArquivo, errno);
    FPendenteSync = false;
    FUltimoSync = std::chrono::steady_clock::now();
  }
}
