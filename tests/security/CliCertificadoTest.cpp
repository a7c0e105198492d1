// nfe certificado: import, list and remove through the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "SecurityTestUtil.h"
#include "TestSupport.h"

#ifdef NFE_CLI_PATH

namespace fs = std::filesystem;

namespace {

using sectest::Empresa;
using testsupport::Aspas;
using testsupport::ExecutarComando;

// Each test gets its own temporary folder holding the PFX, a password file and the CLI's store, so
// tests never share or touch another store.
class CliCertificadoTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::WriteFile(FTmp / "empresa.pfx", Empresa().Pfx(nfetest::TestPassword()));
    // The password file ends with a newline; importing must still succeed, so the trailing line
    // break is not part of the password.
    testsupport::WriteFile(FTmp / "senha.txt", nfetest::TestPassword() + "\n");
  }
  // Builds a shell command line: the quoted CLI path, the "certificado" subcommand, the raw
  // arguments, then --pasta pointing at the test store.
  std::string Nfe(const std::string &args) const {
    return Aspas(NFE_CLI_PATH) + " certificado " + args + " --pasta " +
           Aspas((FTmp / "store").string());
  }
  // Quotes the path of a file in the temporary folder so it can be put straight into a command
  // line.
  std::string Arq(const char *nome) const { return Aspas((FTmp / nome).string()); }

  testsupport::TempDir FTmp;
};

// Importing prints the serial but never the password, and writes the key file under the serial's
// name with mode 0600.
TEST_F(CliCertificadoTest, ImportarListarRemover) {
  auto r = ExecutarComando(
      Nfe("importar " + Arq("empresa.pfx") + " --senha-arquivo " + Arq("senha.txt")));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("008A1B2C3D4E5F"), std::string::npos) << r.Saida;
  EXPECT_EQ(r.Saida.find(nfetest::TestPassword()), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((FTmp / "store" / "008A1B2C3D4E5F.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  r = ExecutarComando(Nfe("listar"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  // Labels are padded to a fixed column, so the expected fragments include the exact spacing.
  for (const char *trecho :
       {"1 certificado(s)", "Série:         008A1B2C3D4E5F",
        "Titular:       CN=EMPRESA X:12345678000195, OU=Certificado PJ A1, O=ICP-Brasil, C=BR",
        "Razão social:  EMPRESA X", "CNPJ:          12345678000195",
        "Emissor:       CN=AC TESTE NFE RFB v1", "Tipo:          A1", "Validade:      "})
    EXPECT_NE(r.Saida.find(trecho), std::string::npos) << trecho << "\n" << r.Saida;

  // remover accepts the serial with spaces and lower case; both are normalised to 008A1B2C3D4E5F.
  // A second removal exits with 1 and a not-found message.
  r = ExecutarComando(Nfe("remover '00 8a 1b 2c 3d 4e 5f'"));
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  r = ExecutarComando(Nfe("listar"));
  EXPECT_NE(r.Saida.find("Nenhum certificado"), std::string::npos);
  r = ExecutarComando(Nfe("remover 008A1B2C3D4E5F"));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("Certificado Série: \"008A1B2C3D4E5F\", não encontrado!"),
            std::string::npos);
}

// "--senha-arquivo -" reads the password from standard input, fed here by printf with a trailing
// newline.
TEST_F(CliCertificadoTest, SenhaPelaEntradaPadrao) {
  const auto r = ExecutarComando("printf '%s\\n' " + Aspas(nfetest::TestPassword()) + " | " +
                                 Nfe("importar " + Arq("empresa.pfx") + " --senha-arquivo -"));
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
}

// Exit code 1 means the command ran and failed (wrong password, missing file); 2 means a usage
// error (--senha is refused, argument missing, unknown subcommand).
TEST_F(CliCertificadoTest, SenhaErradaEUsoIncorreto) {
  testsupport::WriteFile(FTmp / "errada.txt", "errada\n");
  auto r = ExecutarComando(
      Nfe("importar " + Arq("empresa.pfx") + " --senha-arquivo " + Arq("errada.txt")));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("Senha do certificado incorreta"), std::string::npos) << r.Erro;
  // A failed import must leave no key file in the store.
  EXPECT_FALSE(fs::exists(FTmp / "store" / "008A1B2C3D4E5F.key"));

  // The password never goes on the command line.
  r = ExecutarComando(Nfe("importar " + Arq("empresa.pfx") + " --senha segredo"));
  EXPECT_EQ(r.Codigo, 2);
  r = ExecutarComando(Nfe("importar"));
  EXPECT_EQ(r.Codigo, 2);
  r = ExecutarComando(Nfe("apagar"));
  EXPECT_EQ(r.Codigo, 2);
  r = ExecutarComando(
      Nfe("importar " + Arq("nao-existe.pfx") + " --senha-arquivo " + Arq("senha.txt")));
  EXPECT_EQ(r.Codigo, 1);
}

// Importing a different certificate that has the same serial is refused and the stored one is
// kept; only --substituir replaces it.
TEST_F(CliCertificadoTest, MesmaSerieDeOutraEmpresaSoComSubstituir) {
  const std::string senha = " --senha-arquivo " + Arq("senha.txt");
  ASSERT_EQ(ExecutarComando(Nfe("importar " + Arq("empresa.pfx") + senha)).Codigo, 0);
  const nfetest::TestCA outraAC("AC OUTRA RFB v2");
  nfetest::PedidoCertificado pedido = nfetest::PedidoEmpresa("OUTRA LTDA:11222333000181");
  // Without the leading 00 this serial still shows as 008A1B2C3D4E5F, the same text as the stored
  // certificate.
  pedido.SerialHex = "8A1B2C3D4E5F";
  testsupport::WriteFile(FTmp / "outra.pfx", outraAC.Issue(pedido).Pfx(nfetest::TestPassword()));

  auto r = ExecutarComando(Nfe("importar " + Arq("outra.pfx") + senha));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("outro certificado com a série \"008A1B2C3D4E5F\""), std::string::npos)
      << r.Erro;
  EXPECT_NE(ExecutarComando(Nfe("listar")).Saida.find("CNPJ:          12345678000195"),
            std::string::npos);

  r = ExecutarComando(Nfe("importar " + Arq("outra.pfx") + senha + " --substituir"));
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(ExecutarComando(Nfe("listar")).Saida.find("CNPJ:          11222333000181"),
            std::string::npos);
}

}  // namespace

#endif
