// The certificate's password, asked on the terminal without echo.  The
// terminal must get its echo back however the reading ends: normally, by an
// exception, or by a signal that ends the process (Ctrl-C at the prompt).
// A handler of those signals puts the saved settings back and lets the
// signal end the process as it would have.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "Util.h"
#include "nfe/model/Descritor.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

constexpr int Sinais[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t QuantosSinais = sizeof Sinais / sizeof Sinais[0];

// What the handler needs, set before the echo is turned off.
volatile std::sig_atomic_t gFdTerminal = -1;
termios gAntes{};
struct sigaction gAnteriores[QuantosSinais];
bool gInstalado[QuantosSinais] = {};

extern "C" void DevolverEcoETerminar(int sinal) {
  const int fd = gFdTerminal;
  if (fd >= 0) {
    // The half-typed password goes first: left in the terminal's input, it
    // would be echoed once the echo is back, or read by the shell as a
    // command line (and kept in its history).
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &gAntes);
    [[maybe_unused]] const ssize_t n = write(fd, "\n", 1);
  }
  // The previous disposition again; the signal, blocked while this handler
  // runs, then ends the process when the handler returns.
  for (std::size_t i = 0; i < QuantosSinais; ++i)
    if (Sinais[i] == sinal && gInstalado[i]) sigaction(sinal, &gAnteriores[i], nullptr);
  raise(sinal);
}

// Echo off on `fd` for its lifetime.
class TSemEco {
public:
  explicit TSemEco(int fd) : FFd(fd) {
    if (tcgetattr(fd, &gAntes) != 0) return;  // not a terminal: nothing to turn off
    gFdTerminal = fd;
    struct sigaction acao {};
    acao.sa_handler = DevolverEcoETerminar;
    sigemptyset(&acao.sa_mask);
    for (std::size_t i = 0; i < QuantosSinais; ++i) {
      // A signal the process ignores stays ignored.
      sigaction(Sinais[i], nullptr, &gAnteriores[i]);
      gInstalado[i] = gAnteriores[i].sa_handler != SIG_IGN;
      if (gInstalado[i]) sigaction(Sinais[i], &acao, nullptr);
    }
    termios semEco = gAntes;
    semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    FAtivo = tcsetattr(fd, TCSAFLUSH, &semEco) == 0;
  }
  ~TSemEco() {
    if (gFdTerminal < 0) return;
    if (FAtivo) tcsetattr(FFd, TCSAFLUSH, &gAntes);
    gFdTerminal = -1;
    for (std::size_t i = 0; i < QuantosSinais; ++i)
      if (gInstalado[i]) sigaction(Sinais[i], &gAnteriores[i], nullptr);
  }
  TSemEco(const TSemEco &) = delete;
  TSemEco &operator=(const TSemEco &) = delete;

private:
  int FFd;
  bool FAtivo = false;
};

void Escrever(int fd, std::string_view texto) {
  [[maybe_unused]] const ssize_t n = write(fd, texto.data(), texto.size());
}

// One line from the terminal into a fixed buffer (no reallocation leaves a
// copy behind), wiped once the holder has its copy.
void LerSenhaDoTerminal(ssl::TSegredo &senha) {
  TDescritor fd(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd)
    throw EFiscalDFeException(
        "Sem terminal para pedir a senha do certificado; informe-a com --senha-arquivo ARQUIVO");
  char linha[1024];
  std::size_t n = 0;
  bool longa = false;
  int erro = 0;
  {
    TSemEco semEco(fd.get());
    Escrever(fd.get(), "Senha do certificado: ");
    for (;;) {
      char c;
      const ssize_t r = read(fd.get(), &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) erro = errno;
      if (r <= 0 || c == '\n') break;
      if (n < sizeof linha)
        linha[n++] = c;
      else
        longa = true;
      ssl::LimparMemoria(&c, 1);
    }
    Escrever(fd.get(), "\n");
  }
  if (n > 0 && linha[n - 1] == '\r') --n;
  if (erro == 0 && !longa) senha.Trocar(std::string_view(linha, n));
  ssl::LimparMemoria(linha, sizeof linha);
  if (erro != 0)
    throw EFiscalDFeException(std::string("Não foi possível ler a senha do terminal: ") +
                              std::strerror(erro));
  if (longa)
    throw EFiscalDFeException("Senha do certificado longa demais (mais de " +
                              std::to_string(sizeof linha) + " caracteres)");
}

}  // namespace

namespace cli {

void LerSenhaCertificado(const std::optional<std::string> &arquivo, ssl::TSegredo &senha) {
  if (arquivo) {
    ssl::TSegredo lida(LerSegredoDeArquivo(*arquivo));
    senha.Trocar(lida.str());
  } else {
    LerSenhaDoTerminal(senha);
  }
}

}  // namespace cli
