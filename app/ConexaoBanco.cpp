/*
 * Builds and manages one named Qt SQL connection to the POS database: Firebird through QIBASE, or
 * SQL Server through QODBC with an ODBC connection string built from the settings. The constructor
 * registers the connection under a unique name and sets its parameters but does not open it. Banco
 * opens it on demand and turns any failure into EBancoDados, with a Portuguese reason from Motivo
 * and the target from Descricao. DescartarSePerdida probes an open connection and closes it when
 * the probe fails, so the next Banco call reopens it. The destructor closes the connection and
 * then removes its name.
 */
#include "app/ConexaoBanco.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include "app/Consultas.h"
#include "app/Erros.h"

namespace {

// Post-increment hands out 0, 1, 2…, so the names are comunicador-0, comunicador-1 and so on;
// being atomic, two objects never get the same number.
std::atomic<int> GProximaConexao{0};

// ODBC attribute values holding separators must be braced, with '}' doubled.
QString ValorODBC(const QString &v) {
  static const QString especiais = QStringLiteral(";{}=");
  // Leading or trailing blanks also force braces, which keeps the blanks inside the value.
  bool precisa = v != v.trimmed();
  for (QChar c : v)
    if (especiais.contains(c)) precisa = true;
  if (!precisa) return v;
  // Example: "a;b}c" becomes "{a;b}}c}", while "sa" comes back unchanged.
  QString r = v;
  r.replace(u'}', QStringLiteral("}}"));
  return u'{' + r + u'}';
}

// Splits on semicolons outside braces and keeps each part exactly as written. Example:
// "UID=sa;PWD={x;y}}z}" gives "UID=sa" and "PWD={x;y}}z}", so a braced value holding ';' stays
// whole.
QStringList PartesODBC(const QString &conexao) {
  QStringList partes;
  QString atual;
  bool chaves = false;
  for (qsizetype i = 0; i < conexao.size(); ++i) {
    const QChar c = conexao[i];
    if (chaves) {
      atual += c;
      if (c == u'}') {
        // Inside braces, "}}" is an escaped brace that keeps the value open; a single '}' closes
        // it.
        if (i + 1 < conexao.size() && conexao[i + 1] == u'}')
          atual += conexao[++i];
        else
          chaves = false;
      }
    } else if (c == u'{') {
      chaves = true;
      atual += c;
    } else if (c == u';') {
      partes << atual;
      atual.clear();
    } else {
      atual += c;
    }
  }
  // A last part with no closing ';' is kept, and a trailing empty part is dropped. Empty parts
  // between two semicolons are still kept.
  if (!atual.isEmpty()) partes << atual;
  return partes;
}

// A blank Server selects the embedded engine, which opens the file in-process; the constructor,
// Descricao and Banco all branch on this.
bool Embarcado(const TConfigFirebird &fb) {
  return fb.Server.trimmed().isEmpty();
}

}  // namespace

TConexaoBanco::TConexaoBanco(TTipoBanco tipo, const TConfiguracao &cfg)
    : FTipo(tipo), FCfg(cfg), FNome(QStringLiteral("comunicador-%1").arg(GProximaConexao++)) {
  QSqlDatabase db = QSqlDatabase::addDatabase(
      tipo == TTipoBanco::Firebird ? QStringLiteral("QIBASE") : QStringLiteral("QODBC"), FNome);
  if (tipo == TTipoBanco::Firebird) {
    const TConfigFirebird &fb = FCfg.Firebird;
    // Host and port are set only for a server, so the embedded engine sees just the file name.
    if (!Embarcado(fb)) {
      db.setHostName(fb.Server.trimmed());
      if (!fb.Port.isEmpty()) db.setPort(fb.Port.toInt());
    }
    db.setDatabaseName(fb.Database);
    // Without a user name the engine takes the OS user's, and the tables
    // are refused.
    db.setUserName(fb.User_Name);
    db.setPassword(fb.Password);
  } else {
    // QODBC takes the whole connection string as the database name, which lets it connect without
    // a DSN.
    db.setDatabaseName(StringConexaoODBC(FCfg.SQLServer));
    // A LoginTimeout of 0 sets no option, which leaves the driver's default in place.
    if (FCfg.SQLServer.LoginTimeout > 0)
      db.setConnectOptions(
          QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(FCfg.SQLServer.LoginTimeout));
  }
}

TConexaoBanco::~TConexaoBanco() {
  // Closing comes first, so the connection is no longer open when its name is removed.
  Fechar();
  QSqlDatabase::removeDatabase(FNome);
}

QString TConexaoBanco::StringConexaoODBC(const TConfigSQLServer &cfg) {
  // A non-blank ConnectionString is used whole, after trimming, and every other key is ignored.
  if (!cfg.ConnectionString.trimmed().isEmpty()) return cfg.ConnectionString.trimmed();
  QStringList p;
  p << QStringLiteral("DRIVER={%1}").arg(cfg.DriverODBC);
  p << QStringLiteral("SERVER=") + ValorODBC(cfg.Server);
  if (!cfg.Port.isEmpty()) p << QStringLiteral("PORT=") + cfg.Port;
  p << QStringLiteral("DATABASE=") + ValorODBC(cfg.Database);
  if (cfg.OSAuthent) {
    p << QStringLiteral("Trusted_Connection=Yes");
  } else {
    p << QStringLiteral("UID=") + ValorODBC(cfg.User_Name);
    p << QStringLiteral("PWD=") + ValorODBC(cfg.Password);
  }
  if (!cfg.TDS_Version.isEmpty()) p << QStringLiteral("TDS_Version=") + cfg.TDS_Version;
  p << QStringLiteral("ClientCharset=UTF-8");
  // With the defaults this gives
  // "DRIVER={FreeTDS};SERVER=localhost\SQLEXPRESS;DATABASE=DATPDV;Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8".
  // DriverODBC, Port and TDS_Version are not passed through ValorODBC.
  return p.join(u';');
}

QString TConexaoBanco::OcultarSenhaODBC(const QString &conexao) {
  QStringList saida;
  for (const QString &parte : PartesODBC(conexao)) {
    const qsizetype igual = parte.indexOf(u'=');
    const QString chave = parte.left(igual).trimmed();
    // Keys match when trimmed and compared case-insensitively. A part with no '=', or with '='
    // first, is copied unchanged. Because PartesODBC keeps braces, "PWD={a;b}" is masked as a
    // single part and becomes "PWD=***".
    if (igual > 0 && (chave.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
                      chave.compare(u"Password", Qt::CaseInsensitive) == 0))
      saida << chave + QStringLiteral("=***");
    else
      saida << parte;
  }
  return saida.join(u';');
}

QString TConexaoBanco::Descricao() const {
  if (FTipo == TTipoBanco::Firebird) {
    const TConfigFirebird &fb = FCfg.Firebird;
    if (Embarcado(fb))
      return QStringLiteral("Firebird (arquivo %1, motor embarcado)").arg(fb.Database);
    QString servidor = fb.Server.trimmed();
    // Example: server "localhost" with port "3050" is shown as "localhost/3050".
    if (!fb.Port.isEmpty()) servidor += u'/' + fb.Port;
    return QStringLiteral("Firebird (servidor %1, arquivo %2)").arg(servidor, fb.Database);
  }
  const TConfigSQLServer &ss = FCfg.SQLServer;
  // A hand-written string is shown only in masked form; a description built from keys names no
  // user or password.
  if (!ss.ConnectionString.trimmed().isEmpty())
    return QStringLiteral("ODBC (%1)").arg(OcultarSenhaODBC(ss.ConnectionString.trimmed()));
  QString servidor = ss.Server;
  if (!ss.Port.isEmpty()) servidor += QStringLiteral(", porta ") + ss.Port;
  return QStringLiteral("SQL Server (servidor %1, banco %2)").arg(servidor, ss.Database);
}

bool TConexaoBanco::Aberta() const {
  // Passing false to database() only looks the connection up, so this check never attempts a
  // connection.
  return QSqlDatabase::database(FNome, false).isOpen();
}

void TConexaoBanco::Fechar() {
  QSqlDatabase db = QSqlDatabase::database(FNome, false);
  if (db.isOpen()) db.close();
}

bool TConexaoBanco::DescartarSePerdida() {
  QSqlDatabase db = QSqlDatabase::database(FNome, false);
  if (!db.isOpen()) return false;
  bool viva = false;
  {
    // Destroyed before the close: a Firebird query that read rows holds its
    // transaction until then.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Firebird has no table-less SELECT, hence RDB$DATABASE. The probe must also return a row, not
    // just execute.
    viva = q.exec(FTipo == TTipoBanco::Firebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                                                : QStringLiteral("SELECT 1")) &&
           q.next();
  }
  // A live connection is left alone. False is also returned when the connection was not open at
  // all.
  if (viva) return false;
  db.close();
  return true;
}

// The drivers answer in English; the operator gets the likely cause in
// Portuguese, followed by the driver's own words.
QString TConexaoBanco::Motivo(const QString &detalhe) const {
  struct TCaso {
    const char *Trecho;
    const char *Motivo;
  };
  static const TCaso casos[] = {
      {"No such file or directory", "arquivo do banco de dados não encontrado"},
      {"is not a valid database", "o arquivo não é um banco de dados Firebird válido"},
      {"File size is less than expected", "o arquivo não é um banco de dados Firebird válido"},
      {"network request to host", "servidor Firebird inacessível ou fora de execução"},
      {"user name and password are not defined", "usuário ou senha inválidos"},
      {"Login failed", "usuário ou senha inválidos"},
      {"Adaptive Server is unavailable", "servidor SQL Server indisponível ou inexistente"},
      {"Unknown host", "nome de servidor desconhecido"},
      {"Can't open lib", "driver ODBC não encontrado (verifique o odbcinst.ini)"},
      {"Data source name not found", "driver ODBC ou fonte de dados não encontrados"},
      {"Driver not loaded", "driver de banco de dados do Qt não instalado"},
  };
  // Cases are checked in table order, as case-insensitive substrings, and the first match wins.
  for (const TCaso &c : casos)
    if (detalhe.contains(QLatin1String(c.Trecho), Qt::CaseInsensitive))
      return QString::fromUtf8(c.Motivo);
  // This case comes after the table, and its text quotes SQLServer.LoginTimeout even when the type
  // is Firebird.
  if (detalhe.contains(u"Timeout expired", Qt::CaseInsensitive))
    return QStringLiteral("o servidor não respondeu dentro do tempo limite de login (%1 s)")
        .arg(FCfg.SQLServer.LoginTimeout);
  // Empty when nothing matches, so the message carries only the driver's detail.
  return {};
}

QSqlDatabase TConexaoBanco::Banco() {
  QSqlDatabase db = QSqlDatabase::database(FNome, false);
  // An open connection is returned at once; otherwise every call tries to open it again.
  if (db.isOpen()) return db;

  // Returns the exception instead of throwing it, so each failure site reads "throw falha(...)".
  // Message shape: "Não foi possível conectar ao banco de dados <Descricao>: <motivo>. Detalhe:
  // <detalhe>", where an empty reason or detail leaves its part out.
  auto falha = [this](const QString &motivo, const QString &detalhe) -> EBancoDados {
    QString msg = QStringLiteral("Não foi possível conectar ao banco de dados %1").arg(Descricao());
    if (!motivo.isEmpty()) msg += QStringLiteral(": ") + motivo;
    msg += u'.';
    if (!detalhe.isEmpty()) msg += QStringLiteral(" Detalhe: ") + detalhe;
    return EBancoDados(msg.toStdString());
  };

  // An invalid handle means addDatabase found no driver plugin with that name.
  if (!db.isValid())
    throw falha(QStringLiteral("driver de banco de dados do Qt não instalado (%1)")
                    .arg(FTipo == TTipoBanco::Firebird ? "QIBASE" : "QODBC"),
                QString());
  // The embedded engine reports a missing file as a generic I/O error.
  if (FTipo == TTipoBanco::Firebird && Embarcado(FCfg.Firebird) &&
      !QFileInfo::exists(FCfg.Firebird.Database))
    throw falha(QStringLiteral("arquivo do banco de dados não encontrado"), QString());

  if (!db.open()) {
    // The driver's error text serves twice: to pick the Portuguese reason and, verbatim, as the
    // detail.
    const QString detalhe = DetalheErro(db.lastError());
    throw falha(Motivo(detalhe), detalhe);
  }
  return db;
}
