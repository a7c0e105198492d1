// What every communicator test needs: a QApplication on the offscreen
// platform, a private Firebird lock folder and a private ODBC driver registry
// (set up once per test process), and real POS databases built from
// resources/db.
#pragma once

#include <QString>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/Argumentos.h"
#include "app/Configuracao.h"
#include "app/LogAtividade.h"
#include "nfe/model/Currency.h"

namespace apptest {

enum class TMotor { Firebird, OdbcSqlite };

// A POS database created for one test, and the settings that reach it.
struct TBanco {
  TTipoBanco Tipo;
  TConfiguracao Cfg;
  std::filesystem::path Arquivo;
};

// Builds the schema, the demo data (with @PASTA_DEMO@ = pasta) unless
// `semDados`, then runs `sqlExtra` (statements separated by ';').
TBanco CriarBanco(TMotor motor, const std::filesystem::path &pasta,
                  const std::string &sqlExtra = "", bool semDados = false);

// Runs statements on an existing database through a separate connection.
void Executar(const TBanco &banco, const std::string &sql);
// First column of the first row, as text ("<null>" for null, "<nenhuma>" for no row).
QString Consultar(const TBanco &banco, const QString &sql);

// Activity log options that do not depend on the machine's locale.
TOpcoesLog LogUtf8();

std::string NomeMotor(TMotor motor);
void PrintTo(TMotor motor, std::ostream *os);

}  // namespace apptest

// Amounts in failure messages as text, not bytes.
void PrintTo(const Currency &valor, std::ostream *os);
