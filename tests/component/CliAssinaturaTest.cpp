// nfe assinar, nfe validar and nfe verificar as an operator runs them: exit
// codes, messages, output files, and agreement with xmlsec1.
#include <gtest/gtest.h>

#include <filesystem>

#include "NotaArquivoTestUtil.h"
#include "nfe/security/DFeStoreCertificados.h"
#include "nfe/xml/NFeW.h"

namespace fs = std::filesystem;

namespace {

using notaarquivo::Aspas;
using notaarquivo::PastaPL009;
using notaarquivo::RodarCli;
using notaarquivo::Xmlsec1;

class CliAssinaturaTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FCA = new nfetest::TestCA();
    FEmpresa = new nfetest::TestCertificate(
        FCA->Issue(nfetest::PedidoEmpresa("EMPRESA CLI:11222333000181")));
  }
  static void TearDownTestSuite() {
    delete FEmpresa;
    delete FCA;
  }

  void SetUp() override {
    testsupport::WriteFile(FTmp / "empresa.pfx", FEmpresa->Pfx(nfetest::TestPassword()));
    testsupport::WriteFile(FTmp / "senha.txt", nfetest::TestPassword() + "\n");
    notasteste::TRelogioFixo relogio;
    TNFe nota = notasteste::NFCe10Itens();
    TNFeW w(nota);
    w.GerarXml();
    FNota = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
    testsupport::WriteFile(FTmp / "nota.xml", FNota);
  }

  // A second note of the same issuer, without XML declaration.
  static std::string OutraNota() {
    notasteste::TRelogioFixo relogio;
    TNFe nota = notasteste::NFCeSimplesNacional();
    TNFeW w(nota);
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
  }

  std::string P(const std::string &nome) const { return Aspas((FTmp / nome).string()); }
  std::string ComPfx() const {
    return " --pfx " + P("empresa.pfx") + " --senha-arquivo " + P("senha.txt");
  }

  static nfetest::TestCA *FCA;
  static nfetest::TestCertificate *FEmpresa;
  testsupport::TempDir FTmp;
  std::string FNota;
};

nfetest::TestCA *CliAssinaturaTest::FCA = nullptr;
nfetest::TestCertificate *CliAssinaturaTest::FEmpresa = nullptr;

TEST_F(CliAssinaturaTest, AssinaValidaEVerifica) {
  const auto r = RodarCli("assinar " + P("nota.xml") + ComPfx() + " -o " + P("assinada.xml"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("1 NF-e assinada(s)"), std::string::npos) << r.Saida;
  const std::string assinada = testsupport::ReadFile(FTmp / "assinada.xml");
  EXPECT_EQ(assinada.find('\n'), std::string::npos);
  EXPECT_EQ(Xmlsec1(FTmp / "assinada.xml"), 0);
  EXPECT_EQ(fs::status(FTmp / "assinada.xml").permissions() & fs::perms::others_read,
            fs::perms::others_read);

  auto v = RodarCli("verificar " + P("assinada.xml"));
  EXPECT_EQ(v.Codigo, 0) << v.Erro;
  // Who signed, then the verdict.
  EXPECT_TRUE(v.Saida.starts_with("NFe35"));
  EXPECT_NE(v.Saida.find(": válida, assinada por CN=EMPRESA CLI:11222333000181"), std::string::npos)
      << v.Saida;
  EXPECT_NE(v.Saida.find("(CNPJ 11222333000181)\nAssinatura válida\n"), std::string::npos)
      << v.Saida;
  v = RodarCli("validar " + P("assinada.xml") + " --schemas " + Aspas(PastaPL009().string()));
  EXPECT_EQ(v.Codigo, 0) << v.Erro;
  EXPECT_NE(v.Saida.find("nfe_v4.00.xsd"), std::string::npos) << v.Saida;

  // Without -o the signed XML is the standard output.
  const auto s = RodarCli("assinar " + P("nota.xml") + ComPfx());
  EXPECT_EQ(s.Codigo, 0) << s.Erro;
  EXPECT_EQ(s.Saida, assinada);
}

TEST_F(CliAssinaturaTest, LoteComDuasNotas) {
  // An enviNFe of two notes, the second taking its namespace from the batch.
  const std::string nfe = FNota.substr(FNota.find("<NFe"));
  const std::string outra = OutraNota();
  const std::string semNs = "<NFe>" + outra.substr(outra.find('>') + 1);
  testsupport::WriteFile(FTmp / "lote.xml",
                         "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">\n"
                         "<idLote>1</idLote><indSinc>1</indSinc>\n" +
                             nfe + "\n" + semNs + "\n</enviNFe>\n");
  const auto r = RodarCli("assinar " + P("lote.xml") + ComPfx() + " -o " + P("lote_assinado.xml"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("2 NF-e assinada(s)"), std::string::npos) << r.Saida;
  const auto v = RodarCli("verificar " + P("lote_assinado.xml"));
  EXPECT_EQ(v.Codigo, 0) << v.Erro;
  EXPECT_TRUE(v.Saida.ends_with("\n2 assinaturas válidas\n")) << v.Saida;
  const auto s =
      RodarCli("validar " + P("lote_assinado.xml") + " --schemas " + Aspas(PastaPL009().string()));
  EXPECT_EQ(s.Codigo, 0) << s.Erro;
  EXPECT_NE(s.Saida.find("enviNFe_v4.00.xsd"), std::string::npos) << s.Saida;
}

// Many emitters write xmlns:xsi and xmlns:xsd on the lot's root: every note
// inherits them, so its canonical form (and digest) takes them in.  Each
// signature verifies here and in xmlsec1, which is told to start at each.
TEST_F(CliAssinaturaTest, LoteComNamespacesHerdadosVerificaEmCadaNota) {
  const std::string nfe = FNota.substr(FNota.find("<NFe"));
  const std::string outra = OutraNota();
  testsupport::WriteFile(
      FTmp / "lote.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" +
          nfe + outra + "</enviNFe>");
  const auto r = RodarCli("assinar " + P("lote.xml") + ComPfx() + " -o " + P("assinado.xml"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const auto v = RodarCli("verificar " + P("assinado.xml"));
  EXPECT_EQ(v.Codigo, 0) << v.Erro;
  EXPECT_TRUE(v.Saida.ends_with("\n2 assinaturas válidas\n")) << v.Saida;
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(notaarquivo::Executar(
                  "xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 "
                  "--node-xpath \"(//*[local-name()='Signature'])[" +
                  std::to_string(i) + "]\" " + P("assinado.xml")),
              0)
        << "assinatura " << i;
}

TEST_F(CliAssinaturaTest, AssinarRecusaDoctypeENotaDeOutraEmpresa) {
  std::string comDoctype = FNota;
  comDoctype.insert(comDoctype.find("<NFe"), "<!DOCTYPE NFe [<!ENTITY x \"1\">]>");
  testsupport::WriteFile(FTmp / "doctype.xml", comDoctype);
  auto r = RodarCli("assinar " + P("doctype.xml") + ComPfx() + " -o " + P("saida.xml"));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("Documento com DOCTYPE (DTD) não é aceito"), std::string::npos) << r.Erro;
  EXPECT_FALSE(fs::exists(FTmp / "saida.xml"));

  const auto outra = FCA->Issue(nfetest::PedidoEmpresa("OUTRA EMPRESA:11444777000161"));
  testsupport::WriteFile(FTmp / "outra.pfx", outra.Pfx(nfetest::TestPassword()));
  r = RodarCli("assinar " + P("nota.xml") + " --pfx " + P("outra.pfx") + " --senha-arquivo " +
               P("senha.txt") + " -o " + P("saida.xml"));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("não foi assinada. Assinada com o certificado de outra empresa: CNPJ "
                        "11444777000161, cuja raiz (11444777) não é a do emitente, CNPJ "
                        "11222333000181"),
            std::string::npos)
      << r.Erro;
  EXPECT_FALSE(fs::exists(FTmp / "saida.xml"));
}

// The authority refuses a signature made out of the certificate's validity:
// the operator is told the dates instead of a rejection later.
TEST_F(CliAssinaturaTest, CertificadoForaDaValidadeNaoAssina) {
  struct Caso {
    int DiasAntes, DiasValidos;
    std::string Erro;
  };
  const Caso casos[] = {
      {30, -2, "O certificado digital venceu em "},
      {-3, 30, "O certificado digital só vale a partir de "},
  };
  for (const Caso &c : casos) {
    auto pedido = nfetest::PedidoEmpresa("EMPRESA CLI:11222333000181");
    pedido.DaysBefore = c.DiasAntes;
    pedido.DaysValid = c.DiasValidos;
    testsupport::WriteFile(FTmp / "fora.pfx", FCA->Issue(pedido).Pfx(nfetest::TestPassword()));
    const auto r = RodarCli("assinar " + P("nota.xml") + " --pfx " + P("fora.pfx") +
                            " --senha-arquivo " + P("senha.txt") + " -o " + P("saida.xml"));
    EXPECT_EQ(r.Codigo, 1) << c.Erro;
    EXPECT_NE(r.Erro.find(c.Erro), std::string::npos) << r.Erro;
    EXPECT_NE(r.Erro.find(" (válido de "), std::string::npos) << r.Erro;
    EXPECT_NE(r.Erro.find("a SEFAZ rejeita assinaturas feitas com certificado fora da validade"),
              std::string::npos)
        << r.Erro;
    EXPECT_FALSE(fs::exists(FTmp / "saida.xml"));
  }
}

TEST_F(CliAssinaturaTest, CertificadoDaPastaPelaSerie) {
  const fs::path store = FTmp / "certificados";
  TDFeStoreCertificados(store).Importar(FEmpresa->Pfx(nfetest::TestPassword()),
                                        nfetest::TestPassword());
  std::string serie = FEmpresa->SerialText();
  // Typed the way people type it: small letters and blanks.
  for (char &c : serie) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  serie.insert(2, " ");
  const auto r = RodarCli("assinar " + P("nota.xml") + " --serie " + Aspas(serie) + " --pasta " +
                          Aspas(store.string()) + " -o " + P("assinada.xml"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(Xmlsec1(FTmp / "assinada.xml"), 0);
}

TEST_F(CliAssinaturaTest, ErrosDeUsoEDeCertificado) {
  testsupport::WriteFile(FTmp / "saida.xml", "anterior");
  testsupport::WriteFile(FTmp / "errada.txt", "outra senha\n");
  struct Caso {
    std::string Argumentos;
    int Codigo;
    std::string Erro;
  };
  const Caso casos[] = {
      {"assinar " + P("nota.xml") + " --pfx " + P("empresa.pfx") + " --senha x", 2,
       "a senha não é aceita na linha de comando"},
      {"assinar " + P("nota.xml"), 2, "informe o certificado"},
      {"assinar " + P("nota.xml") + " --pfx " + P("empresa.pfx") + " --senha-arquivo " +
           P("errada.txt") + " -o " + P("saida.xml"),
       1, "Senha do certificado incorreta"},
      {"assinar " + P("nao_existe.xml") + ComPfx(), 1, "não encontrado"},
      {"assinar " + P("senha.txt") + ComPfx() + " -o " + P("saida.xml"), 1,
       "Não foi possível carregar XML"},
      {"verificar", 2, "informe um arquivo XML"},
      {"validar " + P("nota.xml") + " --schemas " + P("vazia"), 1,
       "Nenhum arquivo de Schema encontrado na pasta"},
  };
  for (const Caso &c : casos) {
    const auto r = RodarCli(c.Argumentos);
    EXPECT_EQ(r.Codigo, c.Codigo) << c.Argumentos << "\n" << r.Erro;
    EXPECT_NE(r.Erro.find(c.Erro), std::string::npos) << c.Argumentos << "\n" << r.Erro;
  }
  // A failed run leaves the output file as it was.
  EXPECT_EQ(testsupport::ReadFile(FTmp / "saida.xml"), "anterior");
}

TEST_F(CliAssinaturaTest, VerificarRecusaNotaAlteradaOuSemCertificado) {
  const auto r = RodarCli("assinar " + P("nota.xml") + ComPfx() + " -o " + P("assinada.xml"));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const std::string assinada = testsupport::ReadFile(FTmp / "assinada.xml");

  std::string alterada = assinada;
  const auto p = alterada.find("<vProd>") + 7;
  alterada[p] = alterada[p] == '9' ? '8' : '9';
  testsupport::WriteFile(FTmp / "alterada.xml", alterada);
  auto v = RodarCli("verificar " + P("alterada.xml"));
  EXPECT_EQ(v.Codigo, 1);
  EXPECT_NE(v.Erro.find("o DigestValue não confere"), std::string::npos) << v.Erro;

  std::string sem = assinada;
  const auto a = sem.find("<X509Data>"), b = sem.find("</X509Data>") + 11;
  sem.erase(a, b - a);
  testsupport::WriteFile(FTmp / "sem_certificado.xml", sem);
  v = RodarCli("verificar " + P("sem_certificado.xml"));
  EXPECT_EQ(v.Codigo, 1);
  EXPECT_EQ(v.Erro, "nfe verificar: Erro ao ler <X509Data> da Assinatura\n");

  v = RodarCli("verificar " + P("nota.xml"));
  EXPECT_EQ(v.Codigo, 1);
  EXPECT_EQ(v.Erro, "nfe verificar: O documento não tem assinatura digital\n");
}

// The real samples are signed with test certificates: those of another
// company than the issuer, or of no company at all, are refused as the
// authority refuses them, naming who signed; the others verify.
TEST_F(CliAssinaturaTest, AmostrasAssinadasVerificamOuNomeiamOAssinanteErrado) {
  const std::string semCnpj =
      "O certificado da assinatura não traz CNPJ; o emitente é o CNPJ 93623057000128 (assinada "
      "por CN=SPED Projects in PHP";
  const std::string ibsCbs =
      ": válida, assinada por CN=CERTIFICADO CNPJ TESTE:99999999999999, OU=TESTE";
  struct Caso {
    std::string Arquivo;
    int Codigo;
    std::string Mensagem;
  };
  const Caso casos[] = {
      {"envEvento_110111_cancelamento_testcert.xml", 1, semCnpj},
      {"envEvento_110112_cancSubst_NFCe_testcert.xml", 1, semCnpj},
      {"envEvento_210210_manifesta_testcert.xml", 1, semCnpj},
      {"nfeDadosMsg_envEvento_110110_CCe_testcert.xml", 1, semCnpj},
      {"nfeDadosMsg_inutNFe_v4.00_testcert.xml", 1, semCnpj},
      {"nfe55_v4.00_tpEmis4_EPEC_testcert.xml", 1,
       "Assinada com o certificado de outra empresa: CNPJ 99999090910270, cuja raiz (99999090) "
       "não é a do emitente, CNPJ 52567322000119 (raiz 52567322)"},
      {"nfe55_test_NFe_assinada_PyNFe.xml", 0,
       ": válida, assinada por CN=NFe - Associacao NF-e:99999090910270"},
      {"nfe55_v3.10_SP_nfeProc_35150158716523000119550010000000071000000076.xml", 0,
       ": válida, assinada por emailAddress=financeiro@fimatec.com.br, CN=Fimatec Textil Ltda"},
      {"nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml", 0, ibsCbs},
      {"nfe55_v4.00_IBSCBS_testcert_IbsCbsDiferimento.xml", 0, ibsCbs},
      {"nfe55_v4.00_IBSCBS_testcert_IbsCbsMonofasico.xml", 0, ibsCbs},
      {"nfe55_v4.00_IBSCBS_testcert_IbsCbsRegular.xml", 0, ibsCbs},
  };
  const fs::path pasta = testsupport::SharedDir() / "samples" / "signed";
  std::size_t amostras = 0;
  for (const auto &e : fs::directory_iterator(pasta)) amostras += e.path().extension() == ".xml";
  EXPECT_EQ(amostras, std::size(casos)) << "uma amostra nova precisa de um caso";
  for (const Caso &c : casos) {
    const auto r = RodarCli("verificar " + Aspas((pasta / c.Arquivo).string()));
    EXPECT_EQ(r.Codigo, c.Codigo) << c.Arquivo << "\n" << r.Erro;
    EXPECT_NE((c.Codigo == 0 ? r.Saida : r.Erro).find(c.Mensagem), std::string::npos)
        << c.Arquivo << "\n"
        << r.Saida << r.Erro;
  }
}

// Every command that reads a note stops at the reader's limit, whatever the
// input: a device without end, an endless pipe.  Under a memory cap far below
// what reading them whole would take.
#if defined(__SANITIZE_ADDRESS__)
#define NFE_TESTE_COM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NFE_TESTE_COM_ASAN 1
#endif
#endif
#ifdef NFE_TESTE_COM_ASAN
// AddressSanitizer reserves terabytes of address space at start-up, which a
// cap on address space refuses; its own cap on resident memory stands in.
constexpr const char *kLimiteMemoria = "export ASAN_OPTIONS=$ASAN_OPTIONS:hard_rss_limit_mb=1500; ";
#else
constexpr const char *kLimiteMemoria = "ulimit -v 1500000; ";
#endif
TEST_F(CliAssinaturaTest, EntradaSemFimParaNoLimite) {
  const std::string limite = "passa de 67108864 bytes, o limite do leitor";
  const std::string nfe = Aspas(NFE_CLI_PATH);
  const std::string comandos[] = {
      "verificar", "validar", "regerar", "assinar", "preparar",
  };
  for (const std::string &c : comandos) {
    const std::string extra = c == "assinar" || c == "preparar" ? ComPfx() : "";
    for (const std::string &linha :
         {nfe + " " + c + " /dev/zero" + extra, "yes | " + nfe + " " + c + " -" + extra}) {
      const auto r = testsupport::ExecutarComando(kLimiteMemoria + linha);
      EXPECT_EQ(r.Codigo, 1) << linha << "\n" << r.Erro;
      EXPECT_NE(r.Erro.find(limite), std::string::npos) << linha << "\n" << r.Erro;
    }
  }
}

TEST_F(CliAssinaturaTest, ValidarMostraOMotivo) {
  std::string invalida = FNota;
  invalida.replace(invalida.find("<mod>65</mod>"), 13, "<mod>99</mod>");
  testsupport::WriteFile(FTmp / "invalida.xml", invalida);
  // The unsigned note lacks its Signature, and the model is wrong.
  const auto r =
      RodarCli("validar " + P("invalida.xml") + " --schemas " + Aspas(PastaPL009().string()));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("{http://www.portalfiscal.inf.br/nfe}mod"), std::string::npos) << r.Erro;
  EXPECT_NE(r.Erro.find("Signature"), std::string::npos) << r.Erro;
}

}  // namespace
