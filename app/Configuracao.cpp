/*
 * Turns the text of an INI settings file into a TConfiguracao, starting from the struct's defaults
 * and overwriting only the keys present. A single static table maps each group and key to a
 * setter. Many setters validate through the Ler* helpers, which raise EConfiguracao naming the
 * group, key, file and line. InterpretarConfiguracao parses with TIniTexto, rejects the file on
 * its first malformed line, applies the known keys, and collects unknown and repeated keys as
 * warnings in Avisos. LerConfiguracao checks and reads the file, then hands its bytes to
 * InterpretarConfiguracao.
 */
#include "app/Configuracao.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <vector>

#include "app/Consultas.h"
#include "app/Erros.h"
#include "nfe/model/IniTexto.h"
#include "nfe/validation/Validador.h"

namespace {

// One table row. Atribuir receives the whole configuration, the value with its quotes removed, and
// a location text used in error messages.
struct TChave {
  const char *Grupo;
  const char *Nome;
  std::function<void(TConfiguracao &, const QString &, const QString &onde)> Atribuir;
};

// Being noreturn lets each Ler* helper end right after calling it, with no return. Example
// message: Valor inválido em [Ciclo] TamanhoLote (x, linha 3): "0" (esperado: ...).
[[noreturn]] void ValorInvalido(const QString &onde, const QString &valor, const char *esperado) {
  throw EConfiguracao(QStringLiteral("Valor inválido em %1: \"%2\" (esperado: %3).")
                          .arg(onde, valor, QString::fromUtf8(esperado))
                          .toStdString());
}

bool LerBooleano(const QString &valor, const QString &onde) {
  // The value is lowercased first, so "YES", "Sim" and "NÃO" are all accepted. Anything else,
  // including an empty value, raises.
  const QString v = valor.toLower();
  if (v == u"yes" || v == u"sim" || v == u"true" || v == u"1" || v == u"s") return true;
  if (v == u"no" || v == u"nao" || v == u"não" || v == u"false" || v == u"0" || v == u"n")
    return false;
  ValorInvalido(onde, valor, "Yes ou No");
}

double LerLarguraPapel(const QString &valor, const QString &onde) {
  bool ok = false;
  const double mm = valor.toDouble(&ok);
  if (!ok || mm < 20 || mm > 300) ValorInvalido(onde, valor, "largura em milímetros, de 20 a 300");
  return mm;
}

int LerInteiroPositivo(const QString &valor, const QString &onde) {
  bool ok = false;
  const int n = valor.toInt(&ok);
  // Zero is accepted; a negative number, non-numeric text or an empty value raises.
  if (!ok || n < 0) ValorInvalido(onde, valor, "número inteiro não negativo");
  return n;
}

// The authority takes at most 50 notes in one batch.
int LerTamanhoLote(const QString &valor, const QString &onde) {
  bool ok = false;
  const int n = valor.toInt(&ok);
  // Example: "0", "51" and "" all raise, while "1" and "50" pass.
  if (!ok || n < 1 || n > 50) ValorInvalido(onde, valor, "número de notas por lote, de 1 a 50");
  return n;
}

QString LerPorta(const QString &valor, const QString &onde) {
  // An empty value stays empty, which means no port. Otherwise the value is rewritten from its
  // number, so "01433" is stored as "1433".
  if (valor.isEmpty()) return valor;
  bool ok = false;
  const int n = valor.toInt(&ok);
  if (!ok || n < 1 || n > 65535) ValorInvalido(onde, valor, "porta de 1 a 65535");
  return QString::number(n);
}

// A CNPJ with valid check digits; punctuation is dropped.
QString LerCNPJ(const QString &valor, const QString &onde) {
  const QString cnpj = FiltrarDigitos(valor);
  // Only exactly 14 digits can pass, and ConferirCNPJ must return an empty result for them.
  if (cnpj.size() != 14 || !ConferirCNPJ(cnpj.toStdString()).empty())
    ValorInvalido(onde, valor, "CNPJ válido");
  return cnpj;
}

// DDD + number: 6 to 14 digits once punctuation is dropped.
QString LerFone(const QString &valor, const QString &onde) {
  const QString fone = FiltrarDigitos(valor);
  // Length is counted after punctuation is dropped: "(11) 1234-5678" has 10 digits and passes.
  if (fone.size() < 6 || fone.size() > 14) ValorInvalido(onde, valor, "telefone de 6 a 14 dígitos");
  return fone;
}

// A text the layout bounds in length (the writer would otherwise produce a
// note the schema refuses, on every rebuilt note).
QString LerTexto(const QString &valor, const QString &onde, int minimo, int maximo) {
  // Length is counted in QString characters (UTF-16 units). The table uses 2–60 for Contato and
  // 6–60 for Email.
  if (valor.size() < minimo || valor.size() > maximo)
    ValorInvalido(
        onde, valor,
        QStringLiteral("texto de %1 a %2 caracteres").arg(minimo).arg(maximo).toUtf8().constData());
  return valor;
}

using C = TConfiguracao;
using S = const QString &;

// The one table of settings: group, key and where the value goes.
const std::vector<TChave> &Chaves() {
  // Built once, on the first call. Keys with no validator copy the text as given, so a path or a
  // password may be set to empty.
  static const std::vector<TChave> chaves = {
      {"SQLServer", "DriverODBC", [](C &c, S v, S) { c.SQLServer.DriverODBC = v; }},
      {"SQLServer", "Server", [](C &c, S v, S) { c.SQLServer.Server = v; }},
      {"SQLServer", "Port", [](C &c, S v, S o) { c.SQLServer.Port = LerPorta(v, o); }},
      {"SQLServer", "Database", [](C &c, S v, S) { c.SQLServer.Database = v; }},
      {"SQLServer", "User_Name", [](C &c, S v, S) { c.SQLServer.User_Name = v; }},
      {"SQLServer", "Password", [](C &c, S v, S) { c.SQLServer.Password = v; }},
      {"SQLServer", "OSAuthent", [](C &c, S v, S o) { c.SQLServer.OSAuthent = LerBooleano(v, o); }},
      {"SQLServer", "TDS_Version", [](C &c, S v, S) { c.SQLServer.TDS_Version = v; }},
      {"SQLServer", "LoginTimeout",
       [](C &c, S v, S o) { c.SQLServer.LoginTimeout = LerInteiroPositivo(v, o); }},
      {"SQLServer", "ConnectionString", [](C &c, S v, S) { c.SQLServer.ConnectionString = v; }},
      {"Firebird", "Server", [](C &c, S v, S) { c.Firebird.Server = v; }},
      {"Firebird", "Port", [](C &c, S v, S o) { c.Firebird.Port = LerPorta(v, o); }},
      {"Firebird", "Database", [](C &c, S v, S) { c.Firebird.Database = v; }},
      {"Firebird", "User_Name", [](C &c, S v, S) { c.Firebird.User_Name = v; }},
      {"Firebird", "Password", [](C &c, S v, S) { c.Firebird.Password = v; }},
      {"Log", "Pasta", [](C &c, S v, S) { c.PastaLog = v; }},
      {"RespTec", "CNPJ", [](C &c, S v, S o) { c.RespTec.CNPJ = LerCNPJ(v, o); }},
      {"RespTec", "Contato", [](C &c, S v, S o) { c.RespTec.Contato = LerTexto(v, o, 2, 60); }},
      {"RespTec", "Email", [](C &c, S v, S o) { c.RespTec.Email = LerTexto(v, o, 6, 60); }},
      {"RespTec", "Fone", [](C &c, S v, S o) { c.RespTec.Fone = LerFone(v, o); }},
      {"NFCe", "PathSchemas", [](C &c, S v, S) { c.NFCe.PathSchemas = v; }},
      {"NFCe", "ModeloDANFE", [](C &c, S v, S) { c.NFCe.ModeloDANFE = v; }},
      {"NFCe", "LarguraDANFE", [](C &c, S v, S o) { c.NFCe.LarguraDANFE = LerLarguraPapel(v, o); }},
      {"NFCe", "PastaCertificados", [](C &c, S v, S) { c.NFCe.PastaCertificados = v; }},
      {"NFCe", "TabelaServicos", [](C &c, S v, S) { c.NFCe.TabelaServicos = v; }},
      {"NFCe", "CAs", [](C &c, S v, S) { c.NFCe.CAs = v; }},
      {"NFCe", "TempoLimite",
       [](C &c, S v, S o) { c.NFCe.TempoLimite = LerInteiroPositivo(v, o); }},
      {"Ciclo", "EsperaVenda",
       [](C &c, S v, S o) { c.Ciclo.EsperaVenda = LerInteiroPositivo(v, o); }},
      {"Ciclo", "EsperaArquivo",
       [](C &c, S v, S o) { c.Ciclo.EsperaArquivo = LerInteiroPositivo(v, o); }},
      {"Ciclo", "LoteAssincrono",
       [](C &c, S v, S o) { c.Ciclo.LoteAssincrono = LerBooleano(v, o); }},
      {"Ciclo", "TamanhoLote", [](C &c, S v, S o) { c.Ciclo.TamanhoLote = LerTamanhoLote(v, o); }},
      {"Ciclo", "EsperaRecibo",
       [](C &c, S v, S o) { c.Ciclo.EsperaRecibo = LerInteiroPositivo(v, o); }},
      {"Ciclo", "TentativasRecibo",
       [](C &c, S v, S o) { c.Ciclo.TentativasRecibo = LerInteiroPositivo(v, o); }},
      {"Ciclo", "EsperaConsumoIndevido",
       [](C &c, S v, S o) { c.Ciclo.EsperaConsumoIndevido = LerInteiroPositivo(v, o); }},
      {"Ciclo", "EsperaConsumoIndevidoMaxima",
       [](C &c, S v, S o) { c.Ciclo.EsperaConsumoIndevidoMaxima = LerInteiroPositivo(v, o); }},
  };
  return chaves;
}

}  // namespace

TConfiguracao InterpretarConfiguracao(const QByteArray &conteudo, const QString &arquivo) {
  TConfiguracao cfg;
  cfg.Arquivo = arquivo;
  // The raw bytes go straight to the parser; the lines it cannot read and the repeated keys it
  // finds are reported back through its accessors.
  const TIniTexto ini(
      std::string_view(conteudo.constData(), static_cast<std::size_t>(conteudo.size())));
  const auto onde = [&arquivo](int linha) {
    return QStringLiteral("%1, linha %2").arg(arquivo).arg(linha);
  };

  // Only the first malformed line is reported, and it is raised before any key is applied, so a
  // bad file gives no partial configuration. A line starting with '[' is a broken section header,
  // so that message omits the Chave=valor hint.
  if (!ini.LinhasInvalidas().empty()) {
    const TIniTexto::TLinha &l = ini.LinhasInvalidas().front();
    const QString linha = QString::fromStdString(l.Texto);
    throw EConfiguracao(
        (linha.startsWith(u'[')
             ? QStringLiteral("Linha inválida em %1: \"%2\".")
             : QStringLiteral("Linha inválida em %1: \"%2\" (esperado Chave=valor)."))
            .arg(onde(l.Numero), linha)
            .toStdString());
  }
  for (const TIniSecao &secao : ini.Secoes()) {
    const QString grupo = QString::fromStdString(secao.Nome());
    for (const TIniSecao::TChave &c : secao.Chaves()) {
      const QString nome = QString::fromStdString(c.Nome);
      QString valor = QString::fromStdString(c.Valor);
      // One pair of surrounding quotes is stripped: "\"  x  \"" becomes "  x  ". A lone '"' is
      // kept as it is.
      if (valor.size() >= 2 && valor.startsWith(u'"') && valor.endsWith(u'"'))
        valor = valor.mid(1, valor.size() - 2);

      bool conhecida = false;
      // Linear scan of the table. Error locations use the table's spelling of group and key, while
      // the unknown-key warning uses the file's spelling.
      for (const TChave &chave : Chaves()) {
        if (grupo.compare(QLatin1String(chave.Grupo), Qt::CaseInsensitive) == 0 &&
            nome.compare(QLatin1String(chave.Nome), Qt::CaseInsensitive) == 0) {
          // A setter that raises aborts the whole read, and no configuration is returned.
          chave.Atribuir(
              cfg, valor,
              QStringLiteral("[%1] %2 (%3)")
                  .arg(QLatin1String(chave.Grupo), QLatin1String(chave.Nome), onde(c.Linha)));
          conhecida = true;
          break;
        }
      }
      // An unknown key never raises; it only adds a warning.
      if (!conhecida)
        cfg.Avisos << QStringLiteral("Chave desconhecida ignorada em %1: [%2] %3")
                          .arg(onde(c.Linha), grupo, nome);
    }
  }
  for (const TIniTexto::TRepeticao &r : ini.ChavesRepetidas())
    cfg.Avisos << QStringLiteral("Chave repetida ignorada em %1: [%2] %3 (vale a primeira)")
                      .arg(onde(r.Numero), QString::fromStdString(r.Secao),
                           QString::fromStdString(r.Chave));
  return cfg;
}

TConfiguracao LerConfiguracao(const QString &arquivo, bool obrigatorio) {
  QFile f(arquivo);
  // A missing optional file gives bare defaults with Arquivo left empty. A file that exists but
  // cannot be opened raises even when it is not required.
  if (!f.exists()) {
    if (obrigatorio)
      throw EConfiguracao(
          QStringLiteral("Arquivo de configuração não encontrado: %1").arg(arquivo).toStdString());
    return TConfiguracao{};
  }
  if (!f.open(QIODevice::ReadOnly))
    throw EConfiguracao(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2")
                            .arg(arquivo, f.errorString())
                            .toStdString());
  // The absolute path is passed on, so Arquivo and every message name the full path even when the
  // argument was relative.
  return InterpretarConfiguracao(f.readAll(), QFileInfo(arquivo).absoluteFilePath());
}
