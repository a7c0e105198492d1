// Command line of `comunicador`.
//
// The database rule is positional, as the POS installs it: "-firebird" (any
// letter case) as the first or the second argument selects Firebird; anywhere
// else it is ignored.  Everything else is an option of this program.
#pragma once

#include <QString>
#include <QStringList>

enum class TTipoBanco { SQLServer, Firebird };

struct TArgumentos {
  TTipoBanco Banco = TTipoBanco::SQLServer;
  QString ArquivoConfig;   // --config FILE; empty = comunicador.ini beside the executable
  bool SemJanela = false;  // --sem-janela: start-up and countdown without window or tray
  bool UmaVez = false;     // --uma-vez: start-up, one cycle, exit
  bool Mostrar = false;    // --mostrar: show the window at start (normally only the tray icon)
  QString Pasta;           // --pasta DIR: folder mode on DIR instead of the first cycle, no window
  bool Ajuda = false;      // --help / -h
  bool Versao = false;     // --version
  QString Erro;            // usage error (exit code 2)
  QStringList Avisos;      // arguments that were ignored
};

// args[0] is the program, as in argv.
bool EscolheFirebird(const QStringList &args);
TArgumentos InterpretarArgumentos(const QStringList &args);
QString TextoAjuda(const QString &programa);
