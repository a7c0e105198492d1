// The certificate's password asked on a terminal (a pseudo-terminal run by
// the test): the same prompt for every command, no echo while typing, and
// the echo back however the command ends, a signal included.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "CertificadoDeTeste.h"
#include "TestCerts.h"
#include "TestSupport.h"

namespace {

constexpr const char *Prompt = "Senha do certificado: ";

// One run of the tool on a pseudo-terminal of its own.
class TSessao {
public:
  explicit TSessao(const std::vector<std::string> &argumentos) {
    std::vector<char *> argv{const_cast<char *>(NFE_CLI_PATH)};
    for (const auto &a : argumentos) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    FPid = forkpty(&FMestre, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      execv(NFE_CLI_PATH, argv.data());
      _exit(127);
    }
  }
  ~TSessao() {
    if (FPid > 0 && !FTerminou) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FMestre >= 0) close(FMestre);
  }
  TSessao(const TSessao &) = delete;
  TSessao &operator=(const TSessao &) = delete;

  bool Iniciou() const { return FPid > 0 && FMestre >= 0; }

  // Reads what the tool writes until `texto` shows up or the tool ends;
  // bounded: at most 300 waits of 100 ms.
  bool EsperarTexto(const std::string &texto) {
    for (int i = 0; i < 300 && FSaida.find(texto) == std::string::npos; ++i)
      if (!LerUmPouco()) break;
    return FSaida.find(texto) != std::string::npos;
  }

  void Digitar(const std::string &texto) {
    ASSERT_EQ(write(FMestre, texto.data(), texto.size()), static_cast<ssize_t>(texto.size()));
  }

  // The tool's end (status as waitpid gives it), reading its output meanwhile.
  int Terminar() {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      const pid_t r = waitpid(FPid, &status, WNOHANG);
      if (r == FPid) {
        FTerminou = true;
        while (LerUmPouco(0)) {
        }
        return status;
      }
      LerUmPouco();
    }
    ADD_FAILURE() << "o comando não terminou; saída: " << FSaida;
    return -1;
  }

  // The terminal's echo, as the tool left it.
  bool EcoLigado() const {
    termios t{};
    return tcgetattr(FMestre, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }

  pid_t Pid() const { return FPid; }
  const std::string &Saida() const { return FSaida; }

private:
  bool LerUmPouco(int esperaMs = 100) {
    pollfd p{FMestre, POLLIN, 0};
    if (poll(&p, 1, esperaMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(FMestre, buf, sizeof buf);
    if (n <= 0) {
      // The tool closed its side and is on its way out: wait a little for
      // it instead of asking again at once.
      poll(nullptr, 0, esperaMs);
      return false;
    }
    FSaida.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t FPid = -1;
  int FMestre = -1;
  bool FTerminou = false;
  std::string FSaida;
};

class SenhaTerminal : public ::testing::Test {
protected:
  void SetUp() override {
    clitest::GravarPfxDeTeste(FTmp / "cert.pfx");
    testsupport::WriteFile(FTmp / "nota.xml",
                           "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                           "Id=\"NFe1\" versao=\"4.00\"><ide/></infNFe></NFe>");
  }
  std::string Arq(const char *nome) const { return (FTmp / nome).string(); }
  // assinar with the certificate file and no password file.
  std::vector<std::string> Assinar() const {
    return {"assinar", Arq("nota.xml"), "--pfx", Arq("cert.pfx"), "-o", Arq("assinada.xml")};
  }

  testsupport::TempDir FTmp;
};

TEST_F(SenhaTerminal, MesmoPedidoEmTodoComandoSemEco) {
  const std::vector<std::vector<std::string>> comandos = {
      Assinar(),
      {"certificado", "importar", Arq("cert.pfx"), "--pasta", Arq("store")},
      {"preparar", Arq("nota.xml"), "--pfx", Arq("cert.pfx"), "--pasta-saida", Arq("saida")},
  };
  for (const auto &comando : comandos) {
    TSessao s(comando);
    ASSERT_TRUE(s.Iniciou());
    ASSERT_TRUE(s.EsperarTexto(Prompt)) << comando[0] << ": " << s.Saida();
    EXPECT_FALSE(s.EcoLigado()) << comando[0];
    s.Digitar(nfetest::TestPassword() + "\n");
    const int status = s.Terminar();
    EXPECT_TRUE(s.EcoLigado()) << comando[0];
    EXPECT_EQ(s.Saida().find(nfetest::TestPassword()), std::string::npos) << s.Saida();
    EXPECT_EQ(s.Saida().find("Senha do certificado incorreta"), std::string::npos) << s.Saida();
    if (comando[0] == "assinar") {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s.Saida();
    }
    if (comando[0] == "certificado") {
      EXPECT_NE(s.Saida().find("Certificado importado"), std::string::npos) << s.Saida();
    }
  }
}

TEST_F(SenhaTerminal, SenhaErradaDizOQueHouveEDevolveOEco) {
  TSessao s(Assinar());
  ASSERT_TRUE(s.Iniciou());
  ASSERT_TRUE(s.EsperarTexto(Prompt)) << s.Saida();
  s.Digitar("errada\n");
  const int status = s.Terminar();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(s.Saida().find("nfe assinar: Senha do certificado incorreta"), std::string::npos)
      << s.Saida();
  EXPECT_TRUE(s.EcoLigado());
}

TEST_F(SenhaTerminal, SinalNoMeioDaSenhaDevolveOEco) {
  const struct {
    const char *Nome;
    int Sinal;
    bool PeloTeclado;
  } casos[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}};
  for (const auto &c : casos) {
    TSessao s(Assinar());
    ASSERT_TRUE(s.Iniciou());
    ASSERT_TRUE(s.EsperarTexto(Prompt)) << s.Saida();
    s.Digitar("meia-sen");
    if (c.PeloTeclado)
      s.Digitar("\x03");  // the terminal turns it into SIGINT
    else
      kill(s.Pid(), c.Sinal);
    const int status = s.Terminar();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Sinal) << c.Nome << " " << status;
    EXPECT_TRUE(s.EcoLigado()) << c.Nome;
    EXPECT_EQ(s.Saida().find("meia-sen"), std::string::npos) << c.Nome;
  }
}

}  // namespace
