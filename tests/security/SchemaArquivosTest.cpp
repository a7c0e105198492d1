// The choice of the schema file in a folder: exact name, version fallback,
// case, the cached listing and the empty folder.
#include <gtest/gtest.h>

#include "SecurityTestUtil.h"
#include "TestSupport.h"
#include "nfe/security/ArquivosSchema.h"

namespace {

using sectest::MensagemDe;

class ArquivosSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *nome :
         {"nfe_v3.10.xsd", "NFe_v4.00.xsd", "procNFe_v4.00.xsd", "envEvento_v1.00.xsd",
          "consCad_v2.00.xsd", "consCad.xsd", "nfe_vX.xsd", "leiame.txt"})
      testsupport::WriteFile(FPasta / nome, "<x/>");
    FLista.Carregar(FPasta.path().string());
  }
  testsupport::TempDir FPasta;
  TListaArquivosSchema FLista;
};

TEST_F(ArquivosSchemaTest, VersaoExataOuAMaiorNaoAcima) {
  struct Caso {
    const char *Base;
    double Pedida;
    const char *Arquivo;
    double Escolhida;
  };
  const Caso casos[] = {
      {"Nfe", 4.00, "NFe_v4.00.xsd", 4.00},  // without regard to case
      {"Nfe", 4.10, "NFe_v4.00.xsd", 4.00},  // fallback
      {"Nfe", 3.50, "nfe_v3.10.xsd", 3.10},
      {"Nfe", 3.10, "nfe_v3.10.xsd", 3.10},
      {"Nfe", 3.00, "", 3.00},  // nothing at or below
      {"procNFe", 9.99, "procNFe_v4.00.xsd", 4.00},
      {"envEvento", 1.00, "envEvento_v1.00.xsd", 1.00},
      {"consCad", 0, "consCad.xsd", 0},  // version 0: the unversioned file
      {"consCad", 2.00, "consCad_v2.00.xsd", 2.00},
      {"consSitNFe", 4.00, "", 4.00},
      {"", 4.00, "", 4.00},
  };
  for (const Caso &c : casos) {
    double versao = c.Pedida;
    EXPECT_EQ(FLista.Escolher(c.Base, versao), c.Arquivo) << c.Base << " " << c.Pedida;
    EXPECT_DOUBLE_EQ(versao, c.Escolhida) << c.Base << " " << c.Pedida;
  }
}

TEST_F(ArquivosSchemaTest, ListagemOrdenadaGuardadaAteTrocarDePasta) {
  const std::vector<std::string> esperado = {
      "consCad.xsd",   "consCad_v2.00.xsd", "envEvento_v1.00.xsd", "nfe_v3.10.xsd",
      "NFe_v4.00.xsd", "nfe_vX.xsd",        "procNFe_v4.00.xsd"};
  EXPECT_EQ(FLista.Arquivos(), esperado);

  // A file added later is not seen while the folder is the same...
  testsupport::WriteFile(FPasta / "nfe_v4.10.xsd", "<x/>");
  FLista.Carregar(FPasta.path().string());
  double versao = 4.10;
  EXPECT_EQ(FLista.Escolher("nfe", versao), "NFe_v4.00.xsd");
  // ...until the folder is listed again.
  FLista.Recarregar();
  versao = 4.10;
  EXPECT_EQ(FLista.Escolher("nfe", versao), "nfe_v4.10.xsd");

  testsupport::TempDir outra;
  testsupport::WriteFile(outra / "consStatServ_v4.00.xsd", "<x/>");
  FLista.Carregar(outra.path().string());
  EXPECT_EQ(FLista.Pasta(), outra.path().string());
  versao = 4.00;
  EXPECT_EQ(FLista.Escolher("Nfe", versao), "");
  EXPECT_EQ(FLista.Escolher("consStatServ", versao), "consStatServ_v4.00.xsd");
}

TEST(ArquivosSchemaVazioTest, PastaSemSchemasLevantaErro) {
  testsupport::TempDir vazia;
  testsupport::WriteFile(vazia / "leiame.txt", "nada");
  TListaArquivosSchema lista;
  EXPECT_EQ(MensagemDe([&] { lista.Carregar(vazia.path().string()); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.path().string());
  const std::string inexistente = (vazia / "nao").string();
  EXPECT_EQ(MensagemDe([&] { lista.Carregar(inexistente); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + inexistente);
}

TEST(VersaoSchemaTest, TextosEVersoes) {
  EXPECT_EQ(VersaoSchemaParaTexto(4), "4.00");
  EXPECT_EQ(VersaoSchemaParaTexto(3.1), "3.10");
  EXPECT_EQ(VersaoSchemaParaTexto(0), "0.00");
  EXPECT_DOUBLE_EQ(TextoSchemaParaVersao("4.00"), 4.0);
  EXPECT_DOUBLE_EQ(TextoSchemaParaVersao(" 1.01 "), 1.01);
  EXPECT_DOUBLE_EQ(TextoSchemaParaVersao("4,00"), 0);
  EXPECT_DOUBLE_EQ(TextoSchemaParaVersao("x"), 0);
  EXPECT_DOUBLE_EQ(VersaoDoArquivoSchema("nfe_v4.00.xsd"), 4.0);
  EXPECT_DOUBLE_EQ(VersaoDoArquivoSchema("e110111_v1.00.XSD"), 1.0);
  EXPECT_DOUBLE_EQ(VersaoDoArquivoSchema("nfe.xsd"), 0);
  EXPECT_DOUBLE_EQ(VersaoDoArquivoSchema("nfe_v4.00.xml"), 0);
}

}  // namespace
