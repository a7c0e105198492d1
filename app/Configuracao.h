// Settings of the communicator: every connection value and folder, read from
// an INI file beside the executable ("comunicador.ini") or the one given with
// --config.  A missing key keeps its default, which is the value the POS
// installation uses.
//
// The file is read by the project's one INI reader (nfe/model/IniTexto.h) and
// is deliberately plain (no escapes, no lists): Windows paths such as
// C:\Orvanta\PDV\BD\DATPDV.FDB are written as they are.
//   [Grupo]
//   Chave = valor        ; or # starts a comment line
// Group and key names are case-insensitive; values are UTF-8, trimmed, and may
// be wrapped in double quotes to keep surrounding blanks.  A key given twice
// keeps its first value, with a warning.
#pragma once

#include <QString>
#include <QStringList>

struct TConfigSQLServer {
  QString DriverODBC = QStringLiteral("FreeTDS");
  // The local machine's named instance.  FreeTDS resolves an instance name
  // through the SQL Server Browser; setting Port skips that lookup.
  QString Server = QStringLiteral("localhost\\SQLEXPRESS");
  QString Port;
  QString Database = QStringLiteral("DATPDV");
  QString User_Name = QStringLiteral("sa");
  QString Password;
  // Operating-system authentication (Trusted_Connection); false sends
  // User_Name and Password instead.
  bool OSAuthent = true;
  QString TDS_Version = QStringLiteral("7.4");
  // Seconds; without it a silent server blocks the start-up indefinitely.
  int LoginTimeout = 15;
  // A complete ODBC connection string that replaces the one built from the
  // keys above (another driver, a DSN, extra attributes).
  QString ConnectionString;
};

struct TConfigFirebird {
  // Empty: the file is opened in-process by the embedded engine (no server).
  QString Server = QStringLiteral("localhost");
  QString Port;
#ifdef _WIN32
  QString Database = QStringLiteral("C:\\Orvanta\\PDV\\BD\\DATPDV.FDB");
#else
  QString Database = QStringLiteral("/opt/orvanta/pdv/bd/DATPDV.FDB");
#endif
  QString User_Name = QStringLiteral("SYSDBA");
  QString Password = QStringLiteral("pondlight");
};

// The software's technical responsible, written in every note the
// communicator rebuilds from the database (infRespTec).  The CNPJ is kept as
// its 14 digits and the phone as DDD + number, digits only.
struct TConfigRespTec {
  QString CNPJ = QStringLiteral("47073152000188");
  QString Contato = QStringLiteral("Suporte Veltrim");
  QString Email = QStringLiteral("suporte@veltrim.com.br");
  QString Fone = QStringLiteral("6533221100");
};

// Files of the NFC-e component and its receipt; empty means the place
// beside the executable.
struct TConfigNFCe {
  // Official XSD schemas; default: <executable's folder>/Schemas.
  QString PathSchemas;
  // Template of the DANFE NFC-e; default: <executable's folder>/Schemas/DANFeNFCe.html.
  QString ModeloDANFE;
  // Paper width of the receipt in millimetres (58 for narrow printers).
  double LarguraDANFE = 80;
  // Certificate store folder where NFCE_NUMERO_SERIE_CERTIFICADO is looked
  // up; empty: the user's default store (~/.local/share/nfe/certificados).
  QString PastaCertificados;
  // Endpoint table file; empty: FiscalNFeServicos.ini beside the executable,
  // else the built-in table.
  QString TabelaServicos;
  // Certification authorities trusted besides the system's and ICP-Brasil's
  // (a bundle file or a folder), for an authority signed by another CA.
  QString CAs;
  // Milliseconds without an answer before a request to the authority is
  // given up; 0 keeps the component's own default.
  int TempoLimite = 0;
};

// Pauses of the transmission cycle, in milliseconds.
struct TConfigCiclo {
  // After each sale: the authority throttles an issuer that sends too fast
  // (656), so the POS installation has always waited 10 seconds.
  int EsperaVenda = 10000;
  // After each file of folder mode.
  int EsperaArquivo = 100;

  // Pending sales sent in asynchronous batches (enviNFe with indSinc 0 and
  // the receipt polled) instead of one at a time with EsperaVenda between
  // them.  Sales cancelled at the till, and notes a batch rejected, still
  // take the one-at-a-time road.
  bool LoteAssincrono = false;
  // Notes per batch: 1 to 50 (the authority refuses more).
  int TamanhoLote = 50;
  // Before each poll of a batch's receipt, and how many polls are made
  // before the batch's outcome is taken as unknown (its notes consulted).
  int EsperaRecibo = 500;
  int TentativasRecibo = 20;
  // After a 656 (the issuer is over the authority's limit): the first wait,
  // doubled at each 656 in a row, at most EsperaConsumoIndevidoMaxima.
  int EsperaConsumoIndevido = 60000;
  int EsperaConsumoIndevidoMaxima = 600000;
};

struct TConfiguracao {
  TConfigSQLServer SQLServer;
  TConfigFirebird Firebird;
  TConfigRespTec RespTec;
  TConfigNFCe NFCe;
  TConfigCiclo Ciclo;
  // Folder of logNotasOffline.txt; empty means the executable's folder.
  QString PastaLog;

  // The file the values came from (empty when only defaults apply) and the
  // keys it held that this program does not know (typos are worth a warning).
  QString Arquivo;
  QStringList Avisos;
};

// Name of the settings file looked for beside the executable.
inline constexpr const char *kArquivoConfiguracao = "comunicador.ini";

// Reads the file over the defaults.  A missing file gives the defaults unless
// `obrigatorio` (a file named on the command line must exist).  Raises
// EConfiguracao for an unreadable file or an invalid value.
TConfiguracao LerConfiguracao(const QString &arquivo, bool obrigatorio);
// Same, from the text of a file (the name is used in messages only).
TConfiguracao InterpretarConfiguracao(const QByteArray &conteudo, const QString &arquivo);
