// The connection to the POS database through Qt SQL: SQL Server over ODBC
// (FreeTDS) by default, Firebird (QIBASE) with "-firebird".  The connection
// opens on first use, as the POS expects; a failed open is retried at the
// next use and raises EBancoDados with a Portuguese reason.  Passwords never
// appear in descriptions or messages.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "app/Argumentos.h"
#include "app/Configuracao.h"

class TConexaoBanco {
public:
  TConexaoBanco(TTipoBanco tipo, const TConfiguracao &cfg);
  ~TConexaoBanco();
  TConexaoBanco(const TConexaoBanco &) = delete;
  TConexaoBanco &operator=(const TConexaoBanco &) = delete;

  // The open connection (opens it when needed).
  QSqlDatabase Banco();
  bool Aberta() const;
  void Fechar();
  // A connection the server dropped (a restart, a shutdown of the database,
  // a network cut) still says it is open, and every statement on it fails.
  // Closes it when a trivial query fails, so that the next use opens it
  // again.  True when it was dropped.
  bool DescartarSePerdida();

  TTipoBanco Tipo() const { return FTipo; }
  // "Firebird (...)" / "SQL Server (...)": what to show the operator.
  QString Descricao() const;
  // Qt's name of this connection (unique per object).
  const QString &NomeConexao() const { return FNome; }

  // The ODBC connection string for SQL Server (holds the password: never log it).
  static QString StringConexaoODBC(const TConfigSQLServer &cfg);
  // The same string with PWD/Password values masked.
  static QString OcultarSenhaODBC(const QString &conexao);

private:
  QString Motivo(const QString &detalhe) const;

  TTipoBanco FTipo;
  TConfiguracao FCfg;
  QString FNome;
};
