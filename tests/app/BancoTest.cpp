// Lookups, logBanco, start-up and the listing cycle against real POS
// databases: a Firebird embedded file and a SQLite file reached through the
// SQLite3 ODBC driver (the same QODBC path SQL Server takes).
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "AmbienteTeste.h"
#include "TestSupport.h"
#include "app/Comunicador.h"
#include "app/Consultas.h"
#include "app/Erros.h"

namespace fs = std::filesystem;
using apptest::TBanco;
using apptest::TMotor;

namespace {

// Parameterised fixture: each test runs once per database engine, and gtest builds a new fixture
// per test, so FDir, FCiclos and FMemo start empty every time.
class BancoTest : public ::testing::TestWithParam<TMotor> {
protected:
  // Builds a fresh database for the current engine inside FDir; the tests pass SQL in extra, such
  // as a DELETE or an ALTER, to break the fixture data before the communicator sees it.
  TBanco Criar(const std::string &extra = "", bool semDados = false) {
    return apptest::CriarBanco(GetParam(), FDir.path(), extra, semDados);
  }
  // Unless cicloPadrao is set, the real send cycle is replaced by a stub, so start-up can be
  // checked without sending anything; every log line is also copied into FMemo in emission order.
  std::unique_ptr<TComunicador> Comunicador(const TBanco &b, bool cicloPadrao = false) {
    auto c = std::make_unique<TComunicador>(
        b.Tipo, b.Cfg, QString::fromStdString(FDir.path().string()), apptest::LogUtf8());
    if (!cicloPadrao)
      c->SetCicloEnvio([this](bool porPasta) {
        FCiclos.push_back(porPasta);
        return true;
      });
    // The lambda captures this; the connection ends with the communicator, which never outlives
    // the fixture in these tests.
    QObject::connect(c.get(), &TComunicador::LinhaLog,
                     [this](const QString &linha) { FMemo << linha; });
    return c;
  }
  // Reads the log file the communicator writes into the folder it was given; its lines carry a
  // stamp ending in "] : " and a CRLF.
  std::string ArquivoLog() { return testsupport::ReadFile(FDir / "logNotasOffline.txt"); }

  // Temporary folder holding the database, the log file and the paths the fixture data points at.
  testsupport::TempDir FDir;
  std::vector<bool> FCiclos;
  QStringList FMemo;
};

// Every TEST_P below runs twice, once on Firebird and once on SQLite through ODBC, named by
// NomeMotor.
INSTANTIATE_TEST_SUITE_P(Motores, BancoTest,
                         ::testing::Values(TMotor::Firebird, TMotor::OdbcSqlite),
                         [](const auto &info) { return apptest::NomeMotor(info.param); });

TEST_P(BancoTest, Consultas) {
  const TBanco b = Criar();
  auto c = Comunicador(b);
  // The two-argument form takes no key and returns a variant that the caller converts.
  EXPECT_EQ(c->RetornaCampoTabela("COD_CAIXA", "PARAMETROS").toInt(), 1);
  EXPECT_NEAR(c->RetornaCampoTabela("PIS", "EMITENTE").toDouble(), 0.65, 1e-9);
  EXPECT_EQ(c->RetornaStringTabela("UF", "EMITENTE", "COD_EMP", 1), QStringLiteral("MT"));
  // Names are compared without regard to case by the database.
  EXPECT_EQ(c->RetornaStringTabela("cidade", "emitente", "cod_emp", 1), QStringLiteral("Cuiabá"));
  EXPECT_EQ(c->RetornaIntegerTabela("CRT", "EMITENTE", "COD_EMP", 1), 1);
  EXPECT_EQ(c->RetornaIntegerTabela("CONFERE_CASA_DECIMAL", "PARAMETROS", "COD_CAIXA", 1), 1);
  // The stored PDF folder lies under FDir, so the fixture database is written with paths inside
  // the test's own folder.
  EXPECT_EQ(c->RetornaStringTabela("NFCE_PASTA_PDF", "PARAMETROS", "COD_CAIXA", 1),
            QString::fromStdString((FDir / "nfce" / "pdf").string()));
  EXPECT_EQ(c->RetornaStringTabela("NCM", "ESTOQUE", "CODIGO", 1), QStringLiteral("2202.10.00"));
  // Null column, and no row: empty text and 0.
  EXPECT_EQ(c->RetornaStringTabela("C_BENEF", "ESTOQUE", "CODIGO", 1), QString());
  EXPECT_EQ(c->RetornaIntegerTabela("COD_CLIENTE", "CUPOM", "NFCE_NUM", 103), 0);
  EXPECT_EQ(c->RetornaStringTabela("UF", "EMITENTE", "COD_EMP", 99), QString());
  EXPECT_EQ(c->RetornaIntegerTabela("CRT", "EMITENTE", "COD_EMP", 99), 0);
  // A text column read as an integer.
  EXPECT_EQ(c->RetornaIntegerTabela("COD_MUNICIPIO_IBGE", "EMITENTE", "COD_EMP", 1), 5103403);
  EXPECT_THROW(c->RetornaIntegerTabela("NOME", "ESTOQUE", "CODIGO", 1), EBancoDados);
  // The database layer's error for a missing column.
  try {
    c->RetornaCampoTabela("NAOEXISTE", "CUPOM");
    FAIL() << "deveria falhar";
  } catch (const EBancoDados &e) {
    EXPECT_NE(std::string(e.what()).find("NAOEXISTE"), std::string::npos) << e.what();
  }
}

TEST_P(BancoTest, ConsultaEmTabelaVaziaDaNulo) {
  const TBanco b = Criar("DELETE FROM CUPOM_FORMA");
  auto c = Comunicador(b);
  // An empty table gives a null variant: neither an exception nor 0.
  EXPECT_TRUE(c->RetornaCampoTabela("VALOR", "CUPOM_FORMA").isNull());
}

// Names are pasted into the SQL text: only identifiers pass.
TEST_P(BancoTest, NomesQueNaoSaoIdentificadoresSaoRecusados) {
  const TBanco b = Criar();
  auto c = Comunicador(b);
  // SQL fragments, a column list, spaces, hyphens, a quoted name, non-ASCII letters, a leading
  // digit and the empty name are all refused.
  const char *ruins[] = {
      "COD_CAIXA FROM PARAMETROS; DELETE FROM CUPOM --",
      "1=1; DROP TABLE CUPOM",
      "NFCE_NUM, CODIGO",
      "x y",
      "a-b",
      "\"CUPOM\"",
      "ção",
      "9CAMPO",
      "",
  };
  // Each bad name is tried in every name position of the three lookups, so the check must happen
  // before any SQL text is built.
  for (const char *ruim : ruins) {
    const QString r = QString::fromUtf8(ruim);
    EXPECT_FALSE(IdentificadorValido(r)) << ruim;
    EXPECT_THROW(c->RetornaCampoTabela(r, "CUPOM"), EBancoDados) << ruim;
    EXPECT_THROW(c->RetornaCampoTabela("CODIGO", r), EBancoDados) << ruim;
    EXPECT_THROW(c->RetornaStringTabela("CODIGO", "CUPOM", r, 1), EBancoDados) << ruim;
    EXPECT_THROW(c->RetornaIntegerTabela(r, "CUPOM", "NFCE_NUM", 1), EBancoDados) << ruim;
  }
  try {
    c->RetornaCampoTabela("NFCE_NUM, CODIGO", "CUPOM");
    FAIL() << "deveria falhar";
  } catch (const EBancoDados &e) {
    // The message quotes the rejected name exactly as given.
    EXPECT_STREQ(e.what(), "Nome de tabela ou coluna inválido na consulta: \"NFCE_NUM, CODIGO\".");
  }
  // A leading underscore, lower case and a single letter are all valid identifiers.
  for (const char *bom : {"COD_CAIXA", "_x1", "erro_contingencia", "A"})
    EXPECT_TRUE(IdentificadorValido(QString::fromUtf8(bom))) << bom;
  // The row count is unchanged, which shows that none of the injected DELETE or DROP statements
  // reached the database.
  EXPECT_EQ(apptest::Consultar(b, "SELECT COUNT(*) FROM CUPOM"), QStringLiteral("6"));
}

TEST_P(BancoTest, LogBancoGravaEApagaOErroDaNota) {
  const TBanco b = Criar();
  auto c = Comunicador(b);
  // nota is captured by reference, and the callback is read on each logBanco call, so reassigning
  // nota below redirects the next call.
  std::optional<int> nota = 102;
  c->SetNotaAtual([&nota]() { return nota; });

  c->logBanco("Rejeição 778: Informado NCM inexistente [nItem:2]");
  EXPECT_EQ(apptest::Consultar(b, "SELECT ERRO_CONTINGENCIA FROM CUPOM WHERE NFCE_NUM = 102"),
            QStringLiteral("Rejeição 778: Informado NCM inexistente [nItem:2]"));
  // Only the current sale's row is written; its neighbour keeps its null.
  EXPECT_EQ(apptest::Consultar(b, "SELECT ERRO_CONTINGENCIA FROM CUPOM WHERE NFCE_NUM = 101"),
            QStringLiteral("<null>"));

  // An empty message clears the column to empty text rather than null.
  c->logBanco("");
  EXPECT_EQ(apptest::Consultar(b, "SELECT ERRO_CONTINGENCIA FROM CUPOM WHERE NFCE_NUM = 102"),
            QString(""));

  // No sale with that number: nothing to update, nothing to report.
  nota = 999;
  c->logBanco("sem venda");
  EXPECT_EQ(
      apptest::Consultar(b, "SELECT COUNT(*) FROM CUPOM WHERE ERRO_CONTINGENCIA = 'sem venda'"),
      QStringLiteral("0"));
  // An update that matches no row is not treated as a failure, so no error line appears.
  EXPECT_TRUE(FMemo.filter(QStringLiteral("Erro ao gravar")).isEmpty())
      << FMemo.join(u'\n').toStdString();

  // An empty note list is an error that is logged, never raised.
  nota.reset();
  EXPECT_NO_THROW(c->logBanco("x"));
  ASSERT_FALSE(FMemo.isEmpty());
  // The failure reaches the memo as the last line, with a fixed prefix.
  EXPECT_EQ(
      FMemo.last(),
      QStringLiteral("Erro ao gravar informação de log no banco: Nenhuma nota na lista de notas."));
  // The same line lands in the log file with its stamp and a CRLF ending.
  EXPECT_NE(
      ArquivoLog().find("] : Erro ao gravar informação de log no banco: Nenhuma nota na lista "
                        "de notas.\r\n"),
      std::string::npos);
}

TEST_P(BancoTest, LogBancoNuncaLevantaErroDoBanco) {
  // Dropping the column makes the UPDATE fail inside the database, which logBanco must catch and
  // log.
  const TBanco b = Criar("ALTER TABLE CUPOM DROP ERRO_CONTINGENCIA");
  auto c = Comunicador(b);
  c->SetNotaAtual([]() { return std::optional<int>(101); });
  EXPECT_NO_THROW(c->logBanco("qualquer"));
  ASSERT_FALSE(FMemo.isEmpty());
  EXPECT_TRUE(
      FMemo.last().startsWith(QStringLiteral("Erro ao gravar informação de log no banco: ")))
      << FMemo.last().toStdString();
  // The logged text carries the database's own error, which names the missing column.
  EXPECT_TRUE(FMemo.last().contains(QStringLiteral("ERRO_CONTINGENCIA"), Qt::CaseInsensitive))
      << FMemo.last().toStdString();
}

TEST_P(BancoTest, InicioLeCaixaEEmitenteERodaOPrimeiroCiclo) {
  const TBanco b = Criar();
  auto c = Comunicador(b);
  // The countdown timer is armed only by a successful start.
  EXPECT_FALSE(c->TimerAtivo());
  ASSERT_TRUE(c->Iniciar());
  EXPECT_TRUE(c->Iniciado());
  EXPECT_EQ(c->CodCaixa(), 1);
  const TEmitenteCache &e = c->Emitente();
  EXPECT_EQ(e.filial, QStringLiteral("VELTRIM COMERCIO DE ALIMENTOS LTDA"));
  EXPECT_EQ(e.fantasia, QStringLiteral("MERCADO VELTRIM"));
  EXPECT_EQ(e.cep, QStringLiteral("78005-100"));
  EXPECT_EQ(e.telefone, QStringLiteral("(65) 3322-1100"));
  EXPECT_EQ(e.cnpj, QStringLiteral("12345678000195"));
  EXPECT_EQ(e.ie, QStringLiteral("00130000019"));
  EXPECT_EQ(e.cnae, QStringLiteral("4711-3/02"));
  EXPECT_EQ(e.im, QStringLiteral("12345"));
  // Start-up itself runs exactly one cycle, in database mode (porPasta false).
  EXPECT_EQ(FCiclos, std::vector<bool>{false});
  // After the cycle the countdown is reset to 600 and the timer runs.
  EXPECT_EQ(c->Contagem(), 600);
  EXPECT_TRUE(c->TimerAtivo());
  EXPECT_TRUE(FMemo.contains(QStringLiteral(
      "Caixa: 1. Emitente: VELTRIM COMERCIO DE ALIMENTOS LTDA (CNPJ 12345678000195).")))
      << FMemo.join(u'\n').toStdString();
}

// An empty PARAMETROS or EMITENTE stops the start-up with a clear message:
// no cycle, no countdown.  Once the table is filled the button retries it.
TEST_P(BancoTest, InicioComTabelaVaziaNaoArmaAContagem) {
  // Sql empties a table; Mensagem is the exact failure text; Conserto refills the table so a retry
  // can succeed.
  struct TCaso {
    const char *Sql, *Mensagem, *Conserto;
  };
  const TCaso casos[] = {
      {"DELETE FROM PARAMETROS",
       "Falha ao iniciar o comunicador: Não foi possível ler o número do caixa: a tabela "
       "PARAMETROS está vazia ou o campo COD_CAIXA da sua primeira linha está nulo.",
       "INSERT INTO PARAMETROS (COD_CAIXA) VALUES (7)"},
      {"DELETE FROM EMITENTE",
       "Falha ao iniciar o comunicador: Não foi possível ler os dados do emitente: a tabela "
       "EMITENTE está vazia.",
       "INSERT INTO EMITENTE (COD_EMP, FILIAL, CNPJ) VALUES (1, 'OUTRA LTDA', '11222333000181')"},
  };
  for (const TCaso &caso : casos) {
    SCOPED_TRACE(caso.Sql);
    // Each case gets its own folder and database, and the shared fixture lists are cleared, so the
    // cases do not see each other's lines.
    testsupport::TempDir dir;
    const TBanco b = apptest::CriarBanco(GetParam(), dir.path(), caso.Sql);
    FCiclos.clear();
    FMemo.clear();
    auto c = Comunicador(b);
    QStringList falhas;
    QObject::connect(c.get(), &TComunicador::FalhaInicializacao,
                     [&falhas](const QString &m) { falhas << m; });
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(c->Iniciar());
    const std::string erro = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(erro.find(caso.Mensagem), std::string::npos) << erro;
    // FalhaInicializacao fires exactly once, carrying the same text as the memo line.
    EXPECT_EQ(falhas, QStringList{QString::fromUtf8(caso.Mensagem)});
    EXPECT_EQ(FMemo.last(), QString::fromUtf8(caso.Mensagem));
    EXPECT_FALSE(c->Iniciado());
    EXPECT_TRUE(FCiclos.empty());
    EXPECT_FALSE(c->TimerAtivo());

    // After the repair, the button retries the whole start-up: it starts, runs one cycle and arms
    // the countdown.
    apptest::Executar(b, caso.Conserto);
    c->btnprocessaClick();
    EXPECT_TRUE(c->Iniciado());
    EXPECT_EQ(FCiclos, std::vector<bool>{false});
    EXPECT_TRUE(c->TimerAtivo());
    EXPECT_EQ(c->Contagem(), 600);
  }
}

// The real cycle on a shop with no certificate set up: every pending sale of
// this register is tried, fails with the reason, and stays pending with the
// reason on its row; nothing is sent anywhere.
TEST_P(BancoTest, CicloPadraoSemCertificadoNaoPerdeNada) {
  const TBanco b = Criar();
  // The real cycle runs here, not the stub, so every pending sale goes through the full send path.
  auto c = Comunicador(b, /*cicloPadrao=*/true);
  ASSERT_TRUE(c->Iniciar());
  std::vector<int> numeros;
  // Only sales 101 to 104 of this register are pending; the memo counts below match those four.
  for (const QSqlRecord &r : c->VendasOffline()) numeros.push_back(r.value("nfce_num").toInt());
  EXPECT_EQ(numeros, (std::vector<int>{101, 102, 103, 104}));

  const QString semCertificado = QStringLiteral(
      "Erro ao Enviar nota em contingencia: DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não "
      "especificados !");
  EXPECT_EQ(FMemo.count(QStringLiteral("Iniciando processo de envio em contingencia.")), 1);
  EXPECT_EQ(FMemo.count(QStringLiteral("Quantidade de registros: 4")), 1);
  EXPECT_EQ(FMemo.count(QStringLiteral("XML Não encontrado, recriando...")), 4);
  // Each of the four rebuilt notes fails on the missing certificate, once per sale.
  EXPECT_EQ(FMemo.count(semCertificado), 4) << FMemo.join(u'\n').toStdString();
  const QString resumo =
      QStringLiteral("Processo concluído!\r\n0 NFC-e enviadas.\r\n4 NFC-e não enviadas.");
  EXPECT_EQ(FMemo.count(resumo), 1);
  EXPECT_EQ(c->Contagem(), 600);
  EXPECT_TRUE(c->TimerAtivo());
  // All four stay pending (OFFLINE = 1) with the failure text stored on their rows.
  EXPECT_EQ(apptest::Consultar(b, QStringLiteral("SELECT COUNT(*) FROM CUPOM WHERE OFFLINE = 1 "
                                                 "AND ERRO_CONTINGENCIA > ''")),
            u"4");
  // The fixture holds exactly one row already in state 3, and the cycle does not change it.
  EXPECT_EQ(apptest::Consultar(b, QStringLiteral("SELECT COUNT(*) FROM CUPOM WHERE OFFLINE = 3")),
            u"1");

  // Every line of the memo is in the file, stamped.
  const std::string arquivo = ArquivoLog();
  for (const QString &linha : {semCertificado, resumo})
    EXPECT_NE(arquivo.find("] : " + linha.toStdString() + "\r\n"), std::string::npos)
        << linha.toStdString();

  // With every sale marked 3, the next cycle finds nothing; the exact memo ends with an empty
  // line.
  apptest::Executar(b, "UPDATE CUPOM SET OFFLINE = 3");
  FMemo.clear();
  c->btnprocessaClick();
  EXPECT_EQ(FMemo, (QStringList{QStringLiteral("Iniciando processo de envio em contingencia."),
                                QStringLiteral("Quantidade de registros: 0"),
                                QStringLiteral("Não existem notas em offline!"),
                                QStringLiteral("Processo concluído!\r\n0 NFC-e enviadas.\r\n0 "
                                               "NFC-e não enviadas."),
                                QString()}));
}

// ---- connection failures -------------------------------------------------

// A loopback port nobody listens on.
int PortaFechada() {
  int porta;
  {
    testsupport::TEscutaLoopback s;
    porta = s.Porta();
  }
  return porta;
}

// For each connection failure, Iniciar must fail with the expected text on stderr and in the log
// file, leak no password, run no cycle and arm no timer.
TEST(FalhaDeConexao, MensagemClaraNoLogENaSaidaDeErroSemSenha) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "lixo.fdb", "isto não é um banco");
  // Stays open for the whole test, giving the SQL Server case a listening port; that case expects
  // the login time-out message.
  testsupport::TEscutaLoopback mudo;
  struct TCaso {
    const char *Nome;
    TTipoBanco Tipo;
    // Changes a default configuration into the failing one for this case.
    std::function<void(TConfiguracao &)> Ajustar;
    // A substring that must appear in both stderr and the log file.
    std::string Esperado;
  };
  const std::string arquivoAusente = (dir / "nao-existe.fdb").string();
  const TCaso casos[] = {
      {"firebird-arquivo-ausente", TTipoBanco::Firebird,
       [&](TConfiguracao &c) {
         // With the server cleared, Firebird is opened through the embedded engine, as the
         // expected text says.
         c.Firebird.Server.clear();
         c.Firebird.Database = QString::fromStdString(arquivoAusente);
       },
       "Falha ao iniciar o comunicador: Não foi possível conectar ao banco de dados Firebird "
       "(arquivo " +
           arquivoAusente + ", motor embarcado): arquivo do banco de dados não encontrado."},
      {"firebird-arquivo-invalido", TTipoBanco::Firebird,
       [&](TConfiguracao &c) {
         c.Firebird.Server.clear();
         c.Firebird.Database = QString::fromStdString((dir / "lixo.fdb").string());
       },
       "o arquivo não é um banco de dados Firebird válido."},
      {"firebird-sem-servidor", TTipoBanco::Firebird,
       [&](TConfiguracao &c) {
         c.Firebird.Server = QStringLiteral("127.0.0.1");
         c.Firebird.Port = QString::number(PortaFechada());
       },
       "servidor Firebird inacessível ou fora de execução."},
      {"sqlserver-sem-servidor", TTipoBanco::SQLServer,
       [&](TConfiguracao &c) {
         c.SQLServer.Server = QStringLiteral("127.0.0.1");
         c.SQLServer.Port = QString::number(PortaFechada());
         c.SQLServer.OSAuthent = false;
       },
       "servidor SQL Server indisponível ou inexistente."},
      {"sqlserver-mudo", TTipoBanco::SQLServer,
       [&](TConfiguracao &c) {
         c.SQLServer.Server = QStringLiteral("127.0.0.1");
         c.SQLServer.Port = QString::number(mudo.Porta());
         c.SQLServer.OSAuthent = false;
         // The one-second login limit keeps the case short, and the expected message quotes that
         // value.
         c.SQLServer.LoginTimeout = 1;
       },
       "o servidor não respondeu dentro do tempo limite de login (1 s)."},
      {"odbc-driver-ausente", TTipoBanco::SQLServer,
       [&](TConfiguracao &c) {
         // The password in the connection string also contains "segredo", so the leak check covers
         // this form too.
         c.SQLServer.ConnectionString =
             QStringLiteral("DRIVER={NaoExiste};Database=x;PWD=segredo-odbc");
       },
       "driver ODBC não encontrado (verifique o odbcinst.ini)."},
  };
  for (const TCaso &caso : casos) {
    SCOPED_TRACE(caso.Nome);
    testsupport::TempDir logs;
    TConfiguracao cfg;
    // Both passwords are set in every case so the check at the end can prove neither is printed.
    cfg.Firebird.Password = QStringLiteral("segredo-fb");
    cfg.SQLServer.Password = QStringLiteral("segredo-ss");
    caso.Ajustar(cfg);
    TComunicador c(caso.Tipo, cfg, QString::fromStdString(logs.path().string()),
                   apptest::LogUtf8());
    int ciclos = 0;
    c.SetCicloEnvio([&ciclos](bool) {
      ++ciclos;
      return true;
    });
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(c.Iniciar());
    const std::string erro = ::testing::internal::GetCapturedStderr();
    const std::string log = testsupport::ReadFile(logs / "logNotasOffline.txt");
    EXPECT_NE(erro.find(caso.Esperado), std::string::npos) << erro;
    EXPECT_NE(log.find(caso.Esperado), std::string::npos) << log;
    EXPECT_NE(
        erro.find("Falha ao iniciar o comunicador: Não foi possível conectar ao banco de dados "),
        std::string::npos)
        << erro;
    // No output may contain any of the "segredo" passwords.
    for (const std::string &texto : {erro, log})
      EXPECT_EQ(texto.find("segredo"), std::string::npos) << texto;
    EXPECT_EQ(ciclos, 0);
    EXPECT_FALSE(c.TimerAtivo());
  }
}

}  // namespace
