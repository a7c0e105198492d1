// What every subcommand shares: help wherever it is asked for, and the same
// words for the same failure whichever command meets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CertificadoDeTeste.h"
#include "TestCerts.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Aspas;

testsupport::TResultadoComando Nfe(const std::string &argumentos) {
  return testsupport::ExecutarComando(Aspas(NFE_CLI_PATH) + " " + argumentos + " </dev/null");
}

TEST(CliAjuda, EmQualquerPosicaoMostraOUsoESai0) {
  const struct {
    const char *Argumentos, *Comando;
  } casos[] = {
      {"certificado importar --help", "certificado"},
      {"verificar nota.xml --help", "verificar"},
      {"assinar nota.xml --pfx a.pfx -h", "assinar"},
      {"preparar --sem-csc nota.xml --help -o", "preparar"},
      {"validar a.xml b.xml --help", "validar"},
      {"endereco SP --help", "endereco"},
      {"regerar --help", "regerar"},
  };
  for (const auto &c : casos) {
    const auto r = Nfe(c.Argumentos);
    EXPECT_EQ(r.Codigo, 0) << c.Argumentos << "\n" << r.Erro;
    EXPECT_TRUE(r.Saida.starts_with(std::string("Uso: nfe ") + c.Comando)) << r.Saida;
    EXPECT_EQ(r.Erro, "") << c.Argumentos;
  }
}

class CliMensagens : public ::testing::Test {
protected:
  void SetUp() override {
    clitest::GravarPfxDeTeste(FTmp / "cert.pfx");
    testsupport::WriteFile(FTmp / "senha", nfetest::TestPassword() + "\n");
    testsupport::WriteFile(FTmp / "nota.xml", "<NFe/>");
    fs::create_directory(FTmp / "pasta");
  }
  std::string P(const std::string &nome) const { return Aspas((FTmp / nome).string()); }
  std::string Caminho(const std::string &nome) const { return (FTmp / nome).string(); }

  testsupport::TempDir FTmp;
};

// A missing file and a folder given as a file, whatever the file is for.
TEST_F(CliMensagens, ArquivoAusenteOuPastaTemUmTextoSo) {
  const std::string cert = " --pfx " + P("cert.pfx") + " --senha-arquivo " + P("senha");
  for (const std::string nome : {"nao-existe.xml", "pasta"}) {
    const std::string esperado =
        "Arquivo: " + Caminho(nome) +
        (nome == "pasta" ? " é uma pasta, não um arquivo" : " não encontrado");
    const struct {
      std::string Comando, Argumentos;
    } casos[] = {
        {"validar", P(nome)},
        {"verificar", P(nome)},
        {"regerar", P(nome)},
        {"assinar", P(nome) + cert},
        {"preparar", P(nome) + cert},
        {"assinar", P("nota.xml") + " --pfx " + P(nome) + " --senha-arquivo " + P("senha")},
        {"preparar", P("nota.xml") + " --pfx " + P(nome) + " --senha-arquivo " + P("senha")},
        {"assinar", P("nota.xml") + " --pfx " + P("cert.pfx") + " --senha-arquivo " + P(nome)},
        {"certificado",
         "importar " + P(nome) + " --senha-arquivo " + P("senha") + " --pasta " + P("store")},
        {"certificado",
         "importar " + P("cert.pfx") + " --senha-arquivo " + P(nome) + " --pasta " + P("store")},
        {"endereco", "SP 65 1 NfeAutorizacao --ini " + P(nome)},
    };
    for (const auto &c : casos) {
      const auto r = Nfe(c.Comando + " " + c.Argumentos);
      EXPECT_EQ(r.Codigo, 1) << c.Argumentos;
      EXPECT_EQ(r.Erro, "nfe " + c.Comando + ": " + esperado + "\n") << c.Argumentos;
    }
  }
}

TEST_F(CliMensagens, UFDesconhecidaTemUmTextoSo) {
  for (const std::string &argumentos :
       std::vector<std::string>{"endereco XX 65 1 NfeAutorizacao",
                                "preparar " + P("nota.xml") + " --pfx " + P("cert.pfx") +
                                    " --senha-arquivo " + P("senha") + " --uf XX"}) {
    const auto r = Nfe(argumentos);
    EXPECT_EQ(r.Codigo, 2) << argumentos;
    EXPECT_TRUE(r.Erro.starts_with("nfe " + argumentos.substr(0, argumentos.find(' ')) +
                                   ": UF inválida: XX\n"))
        << r.Erro;
  }
  // The virtual authorities are not states, and still valid.
  EXPECT_EQ(Nfe("endereco SVRS 65 2 NfeAutorizacao").Codigo, 0);
  EXPECT_EQ(Nfe("endereco EX 65 2 NfeAutorizacao").Codigo, 2);
}

}  // namespace
