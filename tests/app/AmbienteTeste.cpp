#include "AmbienteTeste.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "TestSupport.h"
#include "app/ConexaoBanco.h"
#include "nfe/model/StrUtils.h"

namespace fs = std::filesystem;

namespace apptest {
namespace {

std::string AspasSql(const std::string &s) {
  return "'" + str::ReplaceAll(s, "'", "''") + "'";
}

void Rodar(const std::string &comando, const fs::path &saida) {
  const int rc = std::system((comando + " >" + saida.string() + " 2>&1").c_str());
  if (rc != 0)
    throw std::runtime_error("falhou (" + std::to_string(rc) + "): " + comando + "\n" +
                             testsupport::ReadFile(saida));
}

fs::path Recursos() {
  return testsupport::SourceDir() / "resources" / "db";
}

class TAmbiente : public ::testing::Environment {
public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path base = testsupport::BinaryDir() / "test-scratch";
    // Embedded engines of different processes share state through the lock
    // folder; each test process gets its own.
    FTrava = base / ("firebird-lock-" + std::to_string(::getpid()));
    fs::create_directories(FTrava);
    setenv("FIREBIRD_LOCK", FTrava.c_str(), 1);

    // A private driver registry: the SQLite3 ODBC driver, without /etc.
    FOdbc = base / ("odbc-" + std::to_string(::getpid()));
    fs::create_directories(FOdbc);
    testsupport::WriteFile(FOdbc / "odbc.ini", "");
    testsupport::WriteFile(FOdbc / "drivers.ini",
                           "[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
                           "Driver=libsqlite3odbc.so\nSetup=libsqlite3odbc.so\n\n"
                           "[FreeTDS]\nDescription=TDS driver (Sybase/MS SQL)\n"
                           "Driver=libtdsodbc.so\nSetup=libtdsS.so\n");
    Rodar("ODBCSYSINI=" + FOdbc.string() + " odbcinst -i -d -f " + (FOdbc / "drivers.ini").string(),
          FOdbc / "odbcinst.out");
    setenv("ODBCSYSINI", FOdbc.c_str(), 1);

    static int argc = 1;
    static char nome[] = "app_tests";
    static char *argv[] = {nome, nullptr};
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete FApp;
    std::error_code ec;
    fs::remove_all(FOdbc, ec);
    fs::remove_all(FTrava, ec);
  }

private:
  QApplication *FApp = nullptr;
  fs::path FOdbc, FTrava;
};

[[maybe_unused]] ::testing::Environment *const GAmbiente =
    ::testing::AddGlobalTestEnvironment(new TAmbiente);

// Statements of a script: comment lines dropped, split on ';'.
std::vector<std::string> Comandos(const std::string &script) {
  std::string limpo;
  std::size_t ini = 0;
  while (ini < script.size()) {
    std::size_t fim = script.find('\n', ini);
    if (fim == std::string::npos) fim = script.size();
    std::string linha = script.substr(ini, fim - ini);
    const std::size_t p = linha.find_first_not_of(" \t");
    if (p == std::string::npos || linha.compare(p, 2, "--") != 0) limpo += linha + "\n";
    ini = fim + 1;
  }
  std::vector<std::string> saida;
  std::size_t a = 0;
  for (std::size_t b = limpo.find(';'); b != std::string::npos; b = limpo.find(';', a)) {
    std::string cmd = limpo.substr(a, b - a);
    if (cmd.find_first_not_of(" \t\r\n") != std::string::npos) saida.push_back(cmd);
    a = b + 1;
  }
  return saida;
}

}  // namespace

TOpcoesLog LogUtf8() {
  TOpcoesLog o;
  o.Codificacao = "UTF-8";
  return o;
}

void PrintTo(TMotor motor, std::ostream *os) {
  *os << NomeMotor(motor);
}

std::string NomeMotor(TMotor motor) {
  return motor == TMotor::Firebird ? "Firebird" : "OdbcSqlite";
}

TBanco CriarBanco(TMotor motor, const fs::path &pasta, const std::string &sqlExtra, bool semDados) {
  fs::create_directories(pasta);
  const std::string dados = str::ReplaceAll(
      testsupport::ReadFile(Recursos() / (motor == TMotor::Firebird ? "firebird" : "sqlite") /
                            "demo.sql"),
      "@PASTA_DEMO@", pasta.string());
  TBanco banco;
  if (motor == TMotor::Firebird) {
    banco.Tipo = TTipoBanco::Firebird;
    banco.Arquivo = pasta / "DATPDV.FDB";
    testsupport::WriteFile(pasta / "dados.sql", semDados ? "" : dados);
    testsupport::WriteFile(pasta / "extra.sql", sqlExtra.empty() ? "" : sqlExtra + ";\nCOMMIT;\n");
    testsupport::WriteFile(pasta / "criar.sql",
                           "SET NAMES UTF8;\nCREATE DATABASE " + AspasSql(banco.Arquivo.string()) +
                               " USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
                               "INPUT " +
                               AspasSql((Recursos() / "firebird" / "schema.sql").string()) +
                               ";\n"
                               "INPUT " +
                               AspasSql((pasta / "dados.sql").string()) +
                               ";\n"
                               "INPUT " +
                               AspasSql((pasta / "extra.sql").string()) + ";\n");
    Rodar("isql-fb -q -bail -i " + (pasta / "criar.sql").string(), pasta / "isql.out");
    banco.Cfg.Firebird.Server.clear();
    banco.Cfg.Firebird.Database = QString::fromStdString(banco.Arquivo.string());
  } else {
    banco.Tipo = TTipoBanco::SQLServer;
    banco.Arquivo = pasta / "datpdv.sqlite";
    {
      const QString nome = QStringLiteral("criar-sqlite");
      {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(QString::fromStdString(banco.Arquivo.string()));
        if (!db.open()) throw std::runtime_error("sqlite: " + db.lastError().text().toStdString());
        std::string script = testsupport::ReadFile(Recursos() / "sqlite" / "schema.sql");
        if (!semDados) script += dados;
        script += sqlExtra + ";";
        for (const std::string &cmd : Comandos(script)) {
          QSqlQuery q(db);
          if (!q.exec(QString::fromStdString(cmd)))
            throw std::runtime_error("sqlite: " + q.lastError().text().toStdString() + "\n" + cmd);
        }
        db.close();
      }
      QSqlDatabase::removeDatabase(nome);
    }
    banco.Cfg.SQLServer.ConnectionString = QStringLiteral("DRIVER={SQLite3};Database=%1")
                                               .arg(QString::fromStdString(banco.Arquivo.string()));
    banco.Cfg.SQLServer.LoginTimeout = 5;
  }
  banco.Cfg.PastaLog = QString::fromStdString(pasta.string());
  // Tests never sit out the pauses a real shop needs between sales.
  banco.Cfg.Ciclo.EsperaVenda = 0;
  banco.Cfg.Ciclo.EsperaArquivo = 0;
  return banco;
}

void Executar(const TBanco &banco, const std::string &sql) {
  TConexaoBanco conexao(banco.Tipo, banco.Cfg);
  QSqlDatabase db = conexao.Banco();
  for (const std::string &cmd : Comandos(sql + ";")) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromStdString(cmd)))
      throw std::runtime_error("sql: " + q.lastError().text().toStdString() + "\n" + cmd);
  }
}

QString Consultar(const TBanco &banco, const QString &sql) {
  TConexaoBanco conexao(banco.Tipo, banco.Cfg);
  QSqlQuery q(conexao.Banco());
  if (!q.exec(sql)) throw std::runtime_error("sql: " + q.lastError().text().toStdString());
  if (!q.next()) return QStringLiteral("<nenhuma>");
  const QVariant v = q.value(0);
  return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

}  // namespace apptest

void PrintTo(const Currency &valor, std::ostream *os) {
  *os << valor.ToPlainString();
}
