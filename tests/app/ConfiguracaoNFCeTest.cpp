// The per-note configuration from PARAMETROS and the PDF rule, against a
// Firebird embedded file and a SQLite file through the SQLite3 ODBC driver.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "AmbienteTeste.h"
#include "NotasDeTeste.h"
#include "TestSupport.h"
#include "app/ConexaoBanco.h"
#include "app/ConfiguracaoNFCe.h"
#include "app/Erros.h"
#include "nfe/services/TabelaServicos.h"

namespace fs = std::filesystem;
using apptest::TBanco;
using apptest::TMotor;
using testsupport::MensagemDe;

namespace {

// Each test runs once per engine, against a new database in a temporary folder; Configurar applies
// PARAMETROS and the file options to the note component and its DANFE generator.
class ConfiguracaoNFCeTest : public ::testing::TestWithParam<TMotor> {
protected:
  void SetUp() override {
    FBanco = apptest::CriarBanco(GetParam(), FDir.path());
    FConexao = std::make_unique<TConexaoBanco>(FBanco.Tipo, FBanco.Cfg);
  }
  void Executar(const std::string &sql) { apptest::Executar(FBanco, sql); }
  void Configurar(const TConfigNFCe &cfg = {}) {
    ConfigurarNFCe(FConexao->Banco(), FNFCe.FiscalNFCe, FNFCe.FiscalDANFENFCe, cfg);
  }
  TConfiguracoesNFe &Cfg() { return FNFCe.FiscalNFCe.Configuracoes(); }

  testsupport::TempDir FDir;
  TBanco FBanco;
  std::unique_ptr<TConexaoBanco> FConexao;
  TComponentesNFCe FNFCe;
};

// Test names carry the engine name, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Motores, ConfiguracaoNFCeTest,
                         ::testing::Values(TMotor::Firebird, TMotor::OdbcSqlite),
                         [](const auto &info) { return apptest::NomeMotor(info.param); });

TEST_P(ConfiguracaoNFCeTest, CopiaAPrimeiraLinha) {
  // The row is not chosen by cash register: the first one counts.
  Executar(
      "UPDATE PARAMETROS SET NFCE_NUMERO_SERIE_CERTIFICADO = ' 3a 1b 0c ', NFCE_UF = 'SP', "
      "NFCE_PATHSALVAR = '/srv/pdv/salvar', NFCE_PASTA_TRANSMITIDAS = '/srv/pdv/transmitidas', "
      "NFCE_PASTA_CANCELADAS = '/srv/pdv/canceladas', "
      "NFCE_PASTA_INUTILIZADAS = '/srv/pdv/inutilizadas'");
  // These are set to the opposite of what Configurar must force, so the checks below show that it
  // overwrites them.
  auto &geral = Cfg().Geral();
  geral.SetAtualizarXMLCancelado(false);
  geral.SetSalvar(false);
  geral.SetExibirErroSchema(false);
  geral.SetModeloDF(moNFe);
  geral.SetVersaoDF(ve310);
  Cfg().WebServices().SetVisualizar(true);
  Cfg().Arquivos().SetSepararPorMes(false);

  Configurar();

  EXPECT_TRUE(geral.AtualizarXMLCancelado());
  EXPECT_TRUE(geral.Salvar());
  EXPECT_TRUE(geral.ExibirErroSchema());
  EXPECT_EQ(geral.ModeloDF(), moNFCe);
  EXPECT_EQ(geral.ModeloDFCodigo(), 65);
  EXPECT_EQ(geral.VersaoDF(), ve400);
  EXPECT_FALSE(Cfg().WebServices().Visualizar());
  EXPECT_TRUE(Cfg().Arquivos().SepararPorMes());
  // The offline form, the test environment, the CSC pair and the UF code come from the rest of the
  // first row, not from the update above.
  EXPECT_EQ(geral.FormaEmissao(), teOffLine);
  EXPECT_EQ(Cfg().WebServices().Ambiente(), taHomologacao);
  EXPECT_EQ(Cfg().WebServices().UF(), "SP");
  EXPECT_EQ(Cfg().WebServices().UFCodigo(), 35);
  // The serial number loses its spaces and is uppercased: " 3a 1b 0c " becomes "3A1B0C".
  EXPECT_EQ(Cfg().Certificados().NumeroSerie(), "3A1B0C");
  // Only PathSalvar gets a trailing slash; the note, event and unused-number folders are kept as
  // written.
  EXPECT_EQ(Cfg().Arquivos().PathSalvar(), "/srv/pdv/salvar/");
  EXPECT_EQ(Cfg().Arquivos().PathNFe(), "/srv/pdv/transmitidas");
  EXPECT_EQ(Cfg().Arquivos().PathEvento(), "/srv/pdv/canceladas");
  EXPECT_EQ(Cfg().Arquivos().PathInu(), "/srv/pdv/inutilizadas");
  // The identifier is padded with zeros to six digits.
  EXPECT_EQ(geral.IdCSC(), "000001");
  EXPECT_EQ(geral.CSC(), "CSC-DE-DEMONSTRACAO-0000000000000001");
  // The schema folder and the template beside the executable, unless set.
  EXPECT_EQ(Cfg().Arquivos().PathSchemas(), (PastaDoExecutavel() / "Schemas").string() + "/");
  EXPECT_EQ(FNFCe.FiscalDANFENFCe.FastFile(),
            (PastaDoExecutavel() / "Schemas" / "DANFeNFCe.html").string());
  EXPECT_EQ(FNFCe.FiscalDANFENFCe.LarguraBobina(), 80);

  // Values from the configuration file replace the defaults beside the executable; the schema
  // folder still gets a trailing slash.
  TConfigNFCe proprio;
  proprio.PathSchemas = QStringLiteral("/srv/pdv/Schemas");
  proprio.ModeloDANFE = QStringLiteral("/srv/pdv/modelos/cupom.html");
  proprio.LarguraDANFE = 58;
  Configurar(proprio);
  EXPECT_EQ(Cfg().Arquivos().PathSchemas(), "/srv/pdv/Schemas/");
  EXPECT_EQ(FNFCe.FiscalDANFENFCe.FastFile(), "/srv/pdv/modelos/cupom.html");
  EXPECT_EQ(FNFCe.FiscalDANFENFCe.LarguraBobina(), 58);
}

// One case per row state; the component keeps what earlier notes set.
TEST_P(ConfiguracaoNFCeTest, EmissaoAmbienteCSCEUF) {
  struct Caso {
    const char *Forma, *Ambiente, *IdToken, *Token, *UF;
    TpcnTipoEmissao FormaEsperada;
    TpcnTipoAmbiente AmbienteEsperado;
    const char *IdCSC, *CSC, *UFEsperada;
  };
  // Traced: form 9 gives offline, 2 contingency, 6 SVCAN, and 0, 1, 10 or NULL give normal;
  // environment 1 gives test and anything else production. A blank, NULL or non-numeric identifier
  // gives "000000" and leaves the earlier token ("IGNORADO" is never read). An identifier of 7
  // takes a NULL token as empty. A UF of XX, lower-case ms or NULL keeps the previous one.
  const Caso casos[] = {
      {"9", "1", "' 1 '", "' CSC-UM '", "'MT'", teOffLine, taHomologacao, "000001", "CSC-UM", "MT"},
      {"0", "0", "'000002'", "'CSC-DOIS'", "'SP'", teNormal, taProducao, "000002", "CSC-DOIS",
       "SP"},
      {"10", "2", "'abc'", "'CSC-TRES'", "'XX'", teNormal, taProducao, "000000", "CSC-TRES", "SP"},
      {"NULL", "NULL", "''", "'IGNORADO'", "'ms'", teNormal, taProducao, "000000", "CSC-TRES",
       "SP"},
      {"2", "-1", "'   '", "'IGNORADO'", "NULL", teContingencia, taProducao, "000000", "CSC-TRES",
       "SP"},
      {"6", "1", "NULL", "'IGNORADO'", "'RS'", teSVCAN, taHomologacao, "000000", "CSC-TRES", "RS"},
      {"1", "0", "'7'", "NULL", "'PR'", teNormal, taProducao, "000007", "", "PR"},
  };
  // The rows run in order on one component, so each expectation depends on what the rows before it
  // left.
  for (const Caso &c : casos) {
    Executar(std::string("UPDATE PARAMETROS SET NFCE_FORMA_EMISSAO = ") + c.Forma +
             ", NFCE_AMBIENTE = " + c.Ambiente + ", NFCE_ID_TOKEN = " + c.IdToken +
             ", NFCE_TOKEN = " + c.Token + ", NFCE_UF = " + c.UF);
    Configurar();
    const std::string caso = std::string(c.Forma) + " " + c.Ambiente + " " + c.IdToken;
    EXPECT_EQ(Cfg().Geral().FormaEmissao(), c.FormaEsperada) << caso;
    EXPECT_EQ(Cfg().WebServices().Ambiente(), c.AmbienteEsperado) << caso;
    EXPECT_EQ(Cfg().Geral().IdCSC(), c.IdCSC) << caso;
    EXPECT_EQ(Cfg().Geral().CSC(), c.CSC) << caso;
    EXPECT_EQ(Cfg().WebServices().UF(), c.UFEsperada) << caso;
  }
}

TEST_P(ConfiguracaoNFCeTest, TabelaVaziaEColunaAusente) {
  // Preset values, to show what an empty table keeps and what it resets.
  Cfg().Geral().SetIdCSC("5");
  Cfg().Geral().SetCSC("ANTERIOR");
  Cfg().Geral().SetFormaEmissao(teOffLine);
  Cfg().WebServices().SetAmbiente(taHomologacao);
  Executar("DELETE FROM PARAMETROS");
  Configurar();
  EXPECT_EQ(Cfg().Geral().FormaEmissao(), teNormal);
  EXPECT_EQ(Cfg().WebServices().Ambiente(), taProducao);
  EXPECT_EQ(Cfg().Arquivos().PathNFe(), "");
  EXPECT_EQ(Cfg().Arquivos().PathEvento(), "");
  // The identifier kept from before is still padded: "5" reads back as "000005".
  EXPECT_EQ(Cfg().Geral().IdCSC(), "000005");
  EXPECT_EQ(Cfg().Geral().CSC(), "ANTERIOR");
  // The design-time state.
  EXPECT_EQ(Cfg().WebServices().UF(), "MT");

  // The two engines need different syntax to drop a column.
  Executar(GetParam() == TMotor::Firebird ? "ALTER TABLE PARAMETROS DROP NFCE_TOKEN"
                                          : "ALTER TABLE PARAMETROS DROP COLUMN NFCE_TOKEN");
  // A connection that knew the old table may keep its columns (the SQLite
  // ODBC driver does): the check is about the table the database has.
  FConexao = std::make_unique<TConexaoBanco>(FBanco.Tipo, FBanco.Cfg);
  // A missing column is reported by its name and table before anything is read.
  EXPECT_EQ(MensagemDe<EBancoDados>([&] { Configurar(); }),
            "Campo NFCE_TOKEN não encontrado na tabela PARAMETROS.");
  Executar("DROP TABLE PARAMETROS");
  // Without the table, the error names the statement that failed.
  EXPECT_NE(MensagemDe<EBancoDados>([&] {
              Configurar();
            }).find("Erro ao ler as configurações da NFC-e (SELECT * FROM PARAMETROS)"),
            std::string::npos);
}

TEST_P(ConfiguracaoNFCeTest, RegraDoPDF) {
  TConfigNFCe cfg;
  cfg.ModeloDANFE = QString::fromStdString(
      (testsupport::SourceDir() / "resources" / "danfe" / "DANFeNFCe.html").string());
  cfg.LarguraDANFE = 80;
  Configurar(cfg);
  notasteste::TRelogioFixo relogio;
  NotaFiscal &nota = FNFCe.FiscalNFCe.NotasFiscais().Add();
  nota.NFe().Assign(notasteste::NFCeSimplesNacional());
  // The note gets a signature and a supplement from the test helpers before GerarXML, so the PDF
  // has an XML to render.
  notasteste::AssinaturaFicticia(nota.NFe());
  notasteste::SuplementoFicticio(nota.NFe());
  nota.GerarXML();
  const fs::path pasta = FDir / "nfce" / "pdf" / "novo";
  Executar("UPDATE PARAMETROS SET NFCE_GERAR_PDF = 0, NFCE_PASTA_PDF = '" + pasta.string() + "'");

  // 0: the PDF in NFCE_PASTA_PDF, created when missing.
  const fs::path esperado = pasta / (nota.NumID() + "-nfe.pdf");
  // With NFCE_GERAR_PDF at 0 the PDF is written as "<NumID>-nfe.pdf" into the folder, which is
  // created first, and its path is returned.
  EXPECT_EQ(AplicarRegraPDF(FConexao->Banco(), 1, FNFCe.FiscalNFCe), esperado.string());
  EXPECT_TRUE(fs::is_regular_file(esperado));

  // An empty folder keeps the previous one.
  fs::remove(esperado);
  Executar("UPDATE PARAMETROS SET NFCE_PASTA_PDF = ''");
  // The empty folder column keeps the folder set by the previous call, so the same path comes
  // back.
  EXPECT_EQ(AplicarRegraPDF(FConexao->Banco(), 1, FNFCe.FiscalNFCe), esperado.string());
  EXPECT_TRUE(fs::is_regular_file(esperado));

  // Any other value writes nothing.
  fs::remove(esperado);
  Executar("UPDATE PARAMETROS SET NFCE_GERAR_PDF = 1");
  // Any value other than 0 returns an empty path and writes no file.
  EXPECT_EQ(AplicarRegraPDF(FConexao->Banco(), 1, FNFCe.FiscalNFCe), "");
  EXPECT_FALSE(fs::exists(esperado));

  // Without a generator: the note list's error.
  Executar("UPDATE PARAMETROS SET NFCE_GERAR_PDF = 0");
  FNFCe.FiscalNFCe.SetDANFE(nullptr);
  // With no generator attached, the note component's own error comes through.
  EXPECT_EQ(MensagemDe<EFiscalNFeException>(
                [&] { AplicarRegraPDF(FConexao->Banco(), 1, FNFCe.FiscalNFCe); }),
            "Componente DANFE não associado.");
}

TEST(ComponentesNFCe, ArquivoDeConfiguracao) {
  // An empty file keeps both paths empty and the width at 80 mm.
  const TConfiguracao padrao = InterpretarConfiguracao("", QStringLiteral("c.ini"));
  EXPECT_TRUE(padrao.NFCe.PathSchemas.isEmpty());
  EXPECT_TRUE(padrao.NFCe.ModeloDANFE.isEmpty());
  EXPECT_EQ(padrao.NFCe.LarguraDANFE, 80);
  const TConfiguracao cfg = InterpretarConfiguracao(
      "[NFCe]\nPathSchemas = /srv/pdv/Schemas\nmodelodanfe = /srv/pdv/cupom.html\n"
      "LarguraDANFE = 58\n",
      QStringLiteral("c.ini"));
  EXPECT_EQ(cfg.NFCe.PathSchemas, QStringLiteral("/srv/pdv/Schemas"));
  EXPECT_EQ(cfg.NFCe.ModeloDANFE, QStringLiteral("/srv/pdv/cupom.html"));
  EXPECT_EQ(cfg.NFCe.LarguraDANFE, 58);
  EXPECT_TRUE(cfg.Avisos.isEmpty());
  // The schema folder returned here has no trailing slash; Configurar adds it.
  EXPECT_EQ(PastaSchemasNFCe(cfg.NFCe), "/srv/pdv/Schemas");
  EXPECT_EQ(ModeloDANFENFCe(padrao.NFCe),
            (PastaDoExecutavel() / "Schemas" / "DANFeNFCe.html").string());
  // Each bad width fails with the file and the line: not a number, under 20 mm, or a decimal
  // comma.
  for (const char *ruim : {"oitenta", "10", "80,5"})
    EXPECT_EQ(MensagemDe<EConfiguracao>([&] {
                InterpretarConfiguracao(QByteArray("[NFCe]\nLarguraDANFE = ") + ruim,
                                        QStringLiteral("c.ini"));
              }),
              std::string("Valor inválido em [NFCe] LarguraDANFE (c.ini, linha 2): \"") + ruim +
                  "\" (esperado: largura em milímetros, de 20 a 300).");
}

// The default component and its DANFE generator point at each other, and the generator's paths and
// margins start with fixed values.
TEST(ComponentesNFCe, ValoresDaJanela) {
  TComponentesNFCe c;
  const TFiscalNFeDANFEFR &d = c.FiscalDANFENFCe;
  EXPECT_EQ(c.FiscalNFCe.DANFE(), &d);
  EXPECT_EQ(d.FiscalNFe(), &c.FiscalNFCe);
  EXPECT_EQ(d.PathPDF(), "/opt/orvanta/pdv/PDF/");
  EXPECT_EQ(d.Logo(), "/opt/orvanta/pdv/Img/logo-nfce.jpg");
  EXPECT_EQ(d.Sistema(), "Veltrim PDV");
  EXPECT_EQ(d.Margens().Superior, 0.8);
  EXPECT_EQ(d.Margens().Inferior, 0.8);
  EXPECT_EQ(d.Margens().Esquerda, 0.6);
  EXPECT_EQ(d.Margens().Direita, 0.51);
  EXPECT_EQ(d.TipoDANFE(), tiNFCe);
  EXPECT_EQ(d.FastFile(), "");
  EXPECT_EQ(c.FiscalNFCe.Configuracoes().Geral().ModeloDF(), moNFCe);
  EXPECT_EQ(c.FiscalNFCe.Configuracoes().WebServices().UF(), "MT");
  // A new note takes the generator's type.
  EXPECT_EQ(c.FiscalNFCe.NotasFiscais().Add().NFe().Ide.tpImp, tiNFCe);
}

}  // namespace
