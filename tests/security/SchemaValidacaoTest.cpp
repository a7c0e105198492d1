// Validation against the official schemas with libxml2: results and their
// messages, the per-process schema cache, concurrent use, and which schema a
// document names.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "RelogioDeTeste.h"
#include "SecurityTestUtil.h"
#include "SignTestNotas.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/ValidadorSchema.h"

namespace fs = std::filesystem;

namespace {

std::string NotaValida() {
  return testsupport::ReadFile(signtest::AmostrasAssinadas() /
                               "nfe55_v4.00_tpEmis4_EPEC_testcert.xml");
}

std::string NotaInvalida() {
  std::string xml = NotaValida();
  xml.replace(xml.find("<mod>55</mod>"), 13, "<mod>99</mod>");
  return xml;
}

using sectest::MensagemDe;

class ValidacaoTest : public ::testing::Test {
protected:
  void SetUp() override { FSSL.SetSSLLib(libOpenSSL); }
  TDFeSSL FSSL;
};

TEST_F(ValidacaoTest, NotaValidaEInvalida) {
  std::string erro = "sobra";
  EXPECT_TRUE(FSSL.Validar(NotaValida(), signtest::SchemaNFe400(), erro));
  EXPECT_EQ(erro, "");

  EXPECT_FALSE(FSSL.Validar(NotaInvalida(), signtest::SchemaNFe400(), erro));
  EXPECT_NE(erro.find("{http://www.portalfiscal.inf.br/nfe}mod"), std::string::npos) << erro;
  EXPECT_NE(erro.find("'99'"), std::string::npos) << erro;
  EXPECT_EQ(erro.find('\n') == std::string::npos || erro.find("\r\n") != std::string::npos, true);
}

TEST_F(ValidacaoTest, XmlQueNaoCarregaDizCodigoLinhaEPosicao) {
  std::string erro;
  EXPECT_FALSE(FSSL.Validar("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n<infNFe>\n</NFe>",
                            signtest::SchemaNFe400(), erro));
  EXPECT_TRUE(std::regex_match(
      erro, std::regex("Não foi possível carregar o arquivo\\.\r\nErr: [1-9][0-9]*, Lin: 3, Pos: "
                       "[0-9]+ - .+")))
      << erro;
}

TEST_F(ValidacaoTest, DTDNaoEhLidaNemAceita) {
  const std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE NFe SYSTEM \"http://127.0.0.1:9/x.dtd\">"
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>";
  std::string erro;
  EXPECT_FALSE(FSSL.Validar(xml, signtest::SchemaNFe400(), erro));
  EXPECT_TRUE(erro.starts_with("Não foi possível carregar o arquivo.")) << erro;
  EXPECT_NE(erro.find("DOCTYPE"), std::string::npos) << erro;
}

TEST_F(ValidacaoTest, DocumentoDentroDeNfeDadosMsg) {
  const std::string inut = testsupport::ReadFile(signtest::AmostrasAssinadas() /
                                                 "nfeDadosMsg_inutNFe_v4.00_testcert.xml");
  std::string erro;
  EXPECT_TRUE(
      FSSL.Validar(inut, (signtest::PastaSchemasPL009() / "inutNFe_v4.00.xsd").string(), erro))
      << erro;
}

TEST_F(ValidacaoTest, ArquivoDeSchemaAusenteOuQuebrado) {
  std::string erro;
  EXPECT_EQ(MensagemDe([&] { FSSL.Validar(NotaValida(), "", erro); }),
            "Arquivo de Schema não especificado");
  const std::string ausente = (signtest::PastaSchemasPL009() / "nao_existe_v4.00.xsd").string();
  EXPECT_EQ(MensagemDe([&] { FSSL.Validar(NotaValida(), ausente, erro); }),
            "Arquivo \r\n" + ausente + "\r\nNão encontrado");

  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "quebrado_v1.00.xsd",
                         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/>");
  EXPECT_TRUE(MensagemDe([&] {
                FSSL.Validar(NotaValida(), (tmp / "quebrado_v1.00.xsd").string(), erro);
              }).starts_with("Erro ao carregar o arquivo de Schema: "));
}

TEST(CacheSchemasTest, CadaArquivoEhLidoUmaVezAteMudar) {
  testsupport::TRelogioMonotonicoDeTeste relogio;
  testsupport::TempDir tmp;
  for (const auto &e : fs::directory_iterator(signtest::PastaSchemasPL009()))
    fs::copy_file(e.path(), tmp / e.path().filename().string());
  const std::string schema = (tmp / "nfe_v4.00.xsd").string();

  const std::size_t antes = SchemasLidos();
  std::string erro;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ValidarXmlComSchema(NotaValida(), schema, erro)) << erro;
  EXPECT_EQ(SchemasLidos(), antes + 1);
  // The same file named another way is the same entry.
  EXPECT_TRUE(ValidarXmlComSchema(NotaValida(), (tmp / "." / "nfe_v4.00.xsd").string(), erro));
  EXPECT_EQ(SchemasLidos(), antes + 1);

  // A changed file is read again (files are looked at again after a second).
  fs::last_write_time(schema, fs::last_write_time(schema) + std::chrono::seconds(5));
  EXPECT_TRUE(ValidarXmlComSchema(NotaValida(), schema, erro));
  EXPECT_EQ(SchemasLidos(), antes + 1);
  relogio.Avancar(std::chrono::milliseconds(1100));
  EXPECT_TRUE(ValidarXmlComSchema(NotaValida(), schema, erro));
  EXPECT_EQ(SchemasLidos(), antes + 2);
}

TEST(CacheSchemasTest, ValidacoesSimultaneas) {
  const std::string valida = NotaValida(), invalida = NotaInvalida();
  std::atomic<int> erradas{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        std::string erro;
        const bool esperado = (i + t) % 2 == 0;
        const bool ok =
            ValidarXmlComSchema(esperado ? valida : invalida, signtest::SchemaNFe400(), erro);
        if (ok != esperado || (!ok && erro.find("'99'") == std::string::npos)) ++erradas;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(erradas.load(), 0);
}

TEST(SchemaDoDocumentoTest, NomeEVersao) {
  struct Caso {
    std::string Arquivo, Base;
    double Versao;
  };
  const Caso casos[] = {
      {"nfe55_v4.00_tpEmis4_EPEC_testcert.xml", "NFe", 4.00},
      {"nfe55_v3.10_SP_nfeProc_35150158716523000119550010000000071000000076.xml", "procNFe", 3.10},
      {"nfeDadosMsg_inutNFe_v4.00_testcert.xml", "inutNFe", 4.00},
      {"envEvento_110111_cancelamento_testcert.xml", "envEvento", 1.00},
      {"nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml", "enviNFe", 4.00},
  };
  for (const Caso &c : casos) {
    std::string base;
    double versao = -1;
    EXPECT_TRUE(SchemaDoDocumento(testsupport::ReadFile(signtest::AmostrasAssinadas() / c.Arquivo),
                                  base, versao));
    EXPECT_EQ(base, c.Base) << c.Arquivo;
    EXPECT_DOUBLE_EQ(versao, c.Versao) << c.Arquivo;
  }
  std::string base;
  double versao;
  EXPECT_FALSE(SchemaDoDocumento("<NFe", base, versao));
}

}  // namespace
