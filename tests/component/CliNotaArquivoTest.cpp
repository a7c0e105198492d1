// nfe regerar and nfe preparar as an operator runs them: exit codes,
// messages, output files, secrets kept off the command line and out of the
// output, and agreement with xmlsec1 and xmllint.
#include <gtest/gtest.h>

#include <ctime>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

std::string XmlDoPDV(TNFe nota) {
  TNFeW w(nota);
  w.GerarXml();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
}

// The notes are made under the fixed clock; the tool runs on the real one.
std::string XmlDoPDV(TNFe (*criar)()) {
  notasteste::TRelogioFixo relogio;
  return XmlDoPDV(criar());
}

class CliNotaArquivo : public ::testing::Test {
protected:
  // The CSC's line ends as a Windows editor leaves it.
  void SetUp() override { GravarSegredosDaCli(FTmp.path(), "\r\n"); }

  std::string Certificado() const {
    return " --pfx " + Aspas((FTmp / "cert.pfx").string()) + " --senha-arquivo " +
           Aspas((FTmp / "senha").string());
  }
  std::string Comum() const {
    return Certificado() + " --csc-id 1 --csc-arquivo " + Aspas((FTmp / "csc").string()) +
           " --schemas " + Aspas(PastaPL009().string()) + " --pasta-saida " +
           Aspas((FTmp / "saida").string()) + " --fuso -03:00";
  }
  fs::path Saida(const std::string &chave) const {
    return FTmp / "saida" / MesAtual() / (chave + "-nfe.xml");
  }

  testsupport::TempDir FTmp;
};

TEST_F(CliNotaArquivo, PrepararAssinaCompletaValidaEGravaNaPastaDoMes) {
  const std::string pdv = XmlDoPDV(notasteste::NFCeSimplesNacional);
  const fs::path entrada = FTmp / "pdv.xml";
  testsupport::WriteFile(entrada, pdv);

  const TResultadoCli r =
      RodarCli("preparar " + Aspas(entrada.string()) + Comum() + " --uf SP --ambiente 2");
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Erro, "");
  const std::string chave = pdv.substr(pdv.find("Id=\"NFe") + 7, 44);
  EXPECT_EQ(r.Saida, chave + " " + Saida(chave).string() + "\n");
  EXPECT_EQ(testsupport::ReadFile(entrada), pdv);  // the input is not touched

  const std::string xml = testsupport::ReadFile(Saida(chave));
  EXPECT_NE(xml.find("</infNFeSupl><Signature "), std::string::npos);
  EXPECT_EQ(Xmlsec1(Saida(chave)), 0);
  EXPECT_EQ(Xmllint(Saida(chave)), 0);
  // The QR code's hash is made with the CSC of the file, which appears
  // nowhere.
  const std::string qr = Conteudo(xml, "qrCode");
  const std::string p = qr.substr(qr.find("?p=") + 3, qr.rfind('|') - qr.find("?p=") - 3);
  EXPECT_EQ(qr.substr(qr.rfind('|') + 1), Sha1Hex(p + CSCTeste()));
  for (const std::string &texto : {xml, r.Saida, r.Erro}) {
    EXPECT_EQ(texto.find(CSCTeste()), std::string::npos);
    EXPECT_EQ(texto.find(nfetest::TestPassword()), std::string::npos);
  }
}

TEST_F(CliNotaArquivo, PrepararSeguePorNotaEDizQualFalhou) {
  notasteste::TRelogioFixo relogio;
  TNFe ruim = notasteste::NFCeRegimeNormal();
  ruim.Ide.nNF = 777;
  ruim.Emit.xNome = "";
  const std::string boa = XmlDoPDV(notasteste::NFCeCartaoComTroco());
  const std::string xmlRuim = XmlDoPDV(ruim);
  const fs::path entrada = FTmp / "duas.xml";
  testsupport::WriteFile(entrada, xmlRuim + boa);

  const TResultadoCli r = RodarCli("preparar " + Aspas(entrada.string()) + Comum());
  EXPECT_EQ(r.Codigo, 1);
  const std::string chaveRuim = xmlRuim.substr(xmlRuim.find("Id=\"NFe") + 7, 44);
  const std::string chaveBoa = boa.substr(boa.find("Id=\"NFe") + 7, 44);
  EXPECT_TRUE(r.Erro.starts_with("nfe preparar: nota " + chaveRuim +
                                 ": Falha na validação dos dados da nota: 777\r\n"))
      << r.Erro;
  EXPECT_EQ(r.Saida, chaveBoa + " " + Saida(chaveBoa).string() + "\n");
  EXPECT_FALSE(fs::exists(Saida(chaveRuim)));
  EXPECT_EQ(Xmlsec1(Saida(chaveBoa)), 0);
}

TEST_F(CliNotaArquivo, PrepararRecusaNotaDeOutroAmbienteOuUF) {
  const fs::path entrada = FTmp / "pdv.xml";
  testsupport::WriteFile(entrada, XmlDoPDV(notasteste::NFCeRegimeNormal));
  for (const auto &[opcao, mensagem] :
       {std::pair<std::string, std::string>{" --ambiente 1",
                                            "a nota é do ambiente de homologação (2) e "
                                            "--ambiente pede produção (1)"},
        {" --uf MT", "a nota é da UF SP (35) e --uf pede MT"}}) {
    const TResultadoCli r = RodarCli("preparar " + Aspas(entrada.string()) + Comum() + opcao);
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_NE(r.Erro.find(": " + mensagem + "\n"), std::string::npos) << r.Erro;
    EXPECT_EQ(r.Saida, "");
  }
  EXPECT_FALSE(fs::exists(FTmp / "saida" / MesAtual()) &&
               !fs::is_empty(FTmp / "saida" / MesAtual()));
}

TEST_F(CliNotaArquivo, PrepararSemCSCSoQuandoPedido) {
  const fs::path entrada = FTmp / "pdv.xml";
  const std::string pdv = XmlDoPDV(notasteste::NFCeRegimeNormal);
  testsupport::WriteFile(entrada, pdv);
  const std::string chave = pdv.substr(pdv.find("Id=\"NFe") + 7, 44);
  const std::string semCSC = "preparar " + Aspas(entrada.string()) + Certificado() +
                             " --pasta-saida " + Aspas((FTmp / "saida").string());

  TResultadoCli r = RodarCli(semCSC);
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Erro, "nfe preparar: nota " + chave +
                        ": NFC-e sem CSC: o QR Code sairia com um código substituto, que a "
                        "SEFAZ rejeita. Informe --csc-id e --csc-arquivo, ou use --sem-csc para "
                        "gerar assim mesmo\n");
  EXPECT_FALSE(fs::exists(Saida(chave)));

  r = RodarCli(semCSC + " --sem-csc");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Erro.find("nfe preparar: CSC não configurado"), std::string::npos) << r.Erro;
  EXPECT_TRUE(fs::exists(Saida(chave)));

  EXPECT_EQ(
      RodarCli(semCSC + " --sem-csc --csc-id 1 --csc-arquivo " + Aspas((FTmp / "csc").string()))
          .Codigo,
      2);
}

// No --schemas: the schema folder the build puts beside the tool.
TEST_F(CliNotaArquivo, PrepararEValidarComOsSchemasDoPrograma) {
  const fs::path entrada = FTmp / "pdv.xml";
  const std::string pdv = XmlDoPDV(notasteste::NFCeSimplesNacional);
  testsupport::WriteFile(entrada, pdv);
  const std::string chave = pdv.substr(pdv.find("Id=\"NFe") + 7, 44);
  const TResultadoCli r = RodarCli("preparar " + Aspas(entrada.string()) + Certificado() +
                                   " --csc-id 1 --csc-arquivo " + Aspas((FTmp / "csc").string()) +
                                   " --pasta-saida " + Aspas((FTmp / "saida").string()));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const TResultadoCli v = RodarCli("validar " + Aspas(Saida(chave).string()));
  EXPECT_EQ(v.Codigo, 0) << v.Erro;
  EXPECT_EQ(v.Saida,
            "XML válido (schema " +
                (fs::path(NFE_CLI_PATH).parent_path() / "Schemas" / "nfe_v4.00.xsd").string() +
                ")\n");
}

// The schema is read ahead, while the file is split: a folder without it or
// with a broken one is still told note by note, and nothing is written.
TEST_F(CliNotaArquivo, PrepararSemSchemaUtilizavelFalhaNotaANota) {
  const std::string a = XmlDoPDV(notasteste::NFCeSimplesNacional);
  const std::string b = XmlDoPDV(notasteste::NFCeCartaoComTroco);
  const fs::path entrada = FTmp / "duas.xml";
  testsupport::WriteFile(entrada, a + b);
  const fs::path vazia = FTmp / "sem-schemas", quebrada = FTmp / "schema-quebrado";
  fs::create_directories(vazia);
  fs::create_directories(quebrada);
  testsupport::WriteFile(quebrada / "nfe_v4.00.xsd", "<xs:schema xmlns:xs=\"nada\"><quebrado");
  const struct {
    fs::path pasta;
    const char *motivo;
  } casos[] = {{vazia, "Nenhum arquivo de Schema encontrado na pasta"},
               {quebrada, "Erro ao carregar o arquivo de Schema"}};
  for (const auto &c : casos) {
    const TResultadoCli r =
        RodarCli("preparar " + Aspas(entrada.string()) + Certificado() +
                 " --csc-id 1 --csc-arquivo " + Aspas((FTmp / "csc").string()) + " --schemas " +
                 Aspas(c.pasta.string()) + " --pasta-saida " + Aspas((FTmp / "saida").string()));
    EXPECT_EQ(r.Codigo, 1) << c.pasta;
    EXPECT_EQ(r.Saida, "");
    for (const std::string &pdv : {a, b}) {
      const std::string chave = pdv.substr(pdv.find("Id=\"NFe") + 7, 44);
      const std::size_t linha = r.Erro.find("nfe preparar: nota " + chave + ": ");
      ASSERT_NE(linha, std::string::npos) << r.Erro;
      EXPECT_NE(r.Erro.find(c.motivo, linha), std::string::npos) << r.Erro;
    }
    EXPECT_FALSE(fs::exists(FTmp / "saida" / MesAtual()) &&
                 !fs::is_empty(FTmp / "saida" / MesAtual()));
  }
}

TEST_F(CliNotaArquivo, PrepararErrosDeUso) {
  const std::string e = " " + Aspas((FTmp / "x.xml").string());
  const struct {
    std::string argumentos;
    const char *mensagem;
  } casos[] = {
      {e + " --pfx a.pfx --senha abc", "a senha não é aceita na linha de comando"},
      {e + Certificado() + " --csc ABC", "o CSC não é aceito na linha de comando"},
      {e + Certificado() + " --csc=ABC", "o CSC não é aceito na linha de comando"},
      {e, "informe o certificado"},
      {e + Certificado() + " --csc-id 1", "--csc-id e --csc-arquivo vão juntos"},
      {e + Certificado() + " --uf XX", "UF inválida: XX"},
      {e + Certificado() + " --ambiente 3", "ambiente inválido: 3"},
      {e + Certificado() + " --fuso -3", "fuso inválido: -3"},
      {Certificado(), "informe um arquivo XML"},
      {e + Certificado() + " --pasta-saida", "falta o valor de --pasta-saida"},
  };
  for (const auto &c : casos) {
    const TResultadoCli r = RodarCli("preparar" + c.argumentos);
    EXPECT_EQ(r.Codigo, 2) << c.argumentos;
    EXPECT_NE(r.Erro.find(c.mensagem), std::string::npos) << r.Erro;
  }
  // The secret given on the command line is never echoed.
  const TResultadoCli r = RodarCli("preparar" + e + Certificado() + " --csc SEGREDO123");
  EXPECT_EQ(r.Erro.find("SEGREDO123"), std::string::npos);
}

// A note loaded from XML keeps its instants on a machine in another zone:
// each date-time is written with the offset it was read with, unless --fuso
// asks for a zone, which moves it (same instant) there.
TEST_F(CliNotaArquivo, DatasMantemOFusoComQueForamLidas) {
  std::string pdv = XmlDoPDV(notasteste::NFCeSimplesNacional);
  const auto a = pdv.find("<dhEmi>") + 7;
  pdv.replace(a, 25, "2026-12-10T07:28:14-04:00");
  testsupport::WriteFile(FTmp / "pdv.xml", pdv);
  auto rodar = [](const std::string &argumentos) {
    return testsupport::ExecutarComando("TZ=UTC " + Aspas(NFE_CLI_PATH) + " " + argumentos +
                                        " </dev/null");
  };
  const std::string entrada = Aspas((FTmp / "pdv.xml").string());
  struct Caso {
    std::string Opcao, DhEmi;
  };
  const Caso casos[] = {
      {"", "2026-12-10T07:28:14-04:00"},
      {" --fuso sistema", "2026-12-10T11:28:14+00:00"},
      {" --fuso -03:00", "2026-12-10T08:28:14-03:00"},
  };
  for (const Caso &c : casos) {
    const TResultadoCli r = rodar("regerar " + entrada + c.Opcao);
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    EXPECT_EQ(Conteudo(r.Saida, "dhEmi"), c.DhEmi) << c.Opcao;
  }

  const TResultadoCli r =
      rodar("preparar " + entrada + Certificado() + " --csc-id 1 --csc-arquivo " +
            Aspas((FTmp / "csc").string()) + " --schemas " + Aspas(PastaPL009().string()) +
            " --pasta-saida " + Aspas((FTmp / "saida").string()));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const std::string chave = pdv.substr(pdv.find("Id=\"NFe") + 7, 44);
  const std::string preparada = testsupport::ReadFile(Saida(chave));
  EXPECT_EQ(Conteudo(preparada, "dhEmi"), "2026-12-10T07:28:14-04:00");
  EXPECT_EQ(Xmlsec1(Saida(chave)), 0);
}

TEST_F(CliNotaArquivo, RegerarDaOMesmoTextoQueOComponente) {
  const fs::path amostra = Amostra("signed/nfe55_v4.00_tpEmis4_EPEC_testcert.xml");
  TFiscalNFe nfe;
  ConfigurarComponente(nfe, FTmp.path());
  nfe.Configuracoes().Geral().SetRetirarAcentos(false);
  nfe.Configuracoes().WebServices().TimeZoneConf().SetModoDeteccao(tzPCN);
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostra.string()));
  const std::string esperado = nfe.NotasFiscais().Items(0).GerarXML() + "\n";

  const TResultadoCli r =
      RodarCli("regerar " + Aspas(amostra.string()) + " --fuso uf --manter-acentos");
  EXPECT_EQ(r.Codigo, 0);
  EXPECT_EQ(r.Saida, esperado);
  EXPECT_NE(r.Erro.find("alertas da nota 35210452567322000119550010000000224922299865"),
            std::string::npos);

  // From the standard input.
  const int status = std::system((Aspas(NFE_CLI_PATH) + " regerar - --fuso uf --manter-acentos <" +
                                  Aspas(amostra.string()) + " >" +
                                  Aspas((FTmp / "stdin.xml").string()) + " 2>/dev/null")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testsupport::ReadFile(FTmp / "stdin.xml"), esperado);

  EXPECT_EQ(RodarCli("regerar").Codigo, 2);
  EXPECT_EQ(RodarCli("regerar a.xml --fuso 99").Codigo, 2);
  const TResultadoCli falta = RodarCli("regerar " + Aspas((FTmp / "nao.xml").string()));
  EXPECT_EQ(falta.Codigo, 1);
  EXPECT_EQ(falta.Erro,
            "nfe regerar: Arquivo: " + (FTmp / "nao.xml").string() + " não encontrado\n");
}

}  // namespace
