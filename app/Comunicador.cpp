/*
 * Owns the database connection, the log file, the fiscal components and a one-second countdown
 * timer, and drives the sending cycle from them. The register number and issuer are loaded once
 * before any cycle runs. A cycle can start from the timer, a button or a folder scan, and
 * FCicloEmExecucao refuses a second cycle while one is running. Once a cycle ends, the countdown
 * is rearmed with kIntervaloCiclo unless the cycle returned false or shutdown was requested.
 * Encerrar stops the timer and wakes any Aguardar wait.
 */
#include "app/Comunicador.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <iostream>

#include "app/CicloEnvio.h"
#include "app/ConfiguracaoNFCe.h"
#include "app/Consultas.h"
#include "app/Erros.h"

const QString TComunicador::kStatusInicial = QStringLiteral("Enviando Contingências em...");
// tmr1Timer appends the seconds left to this text, so with FContagem at 5 the status reads
// "Enviando contingencia em...5".
const QString TComunicador::kStatusContagem = QStringLiteral("Enviando contingencia em...");
const QString TComunicador::kStatusIniciado = QStringLiteral("Processo iniciado.");
// Only this register's rows with OFFLINE=1, ordered by NFCE_NUM, so the cycle receives the sales
// in note-number order.
const QString TComunicador::kSqlVendasOffline = QStringLiteral(
    "SELECT * FROM CUPOM WHERE COD_CAIXA=:COD_CAIXA AND OFFLINE=1 ORDER BY NFCE_NUM");

namespace {

QString TextoErro(const std::exception &e) {
  return QString::fromUtf8(e.what());
}

void EscreverErro(const QString &texto) {
  std::cerr << texto.toLocal8Bit().constData() << std::endl;
}

// Marked noreturn so callers can write "if (!q.exec()) ErroSql(...)" and carry on without an else;
// the message holds both the SQL and the driver's error detail.
[[noreturn]] void ErroSql(const QSqlQuery &q, const QString &sql) {
  throw EBancoDados(QStringLiteral("Erro no banco de dados (%1): %2")
                        .arg(sql, DetalheErro(q.lastError()))
                        .toStdString());
}

}  // namespace

TComunicador::TComunicador(TTipoBanco tipo, const TConfiguracao &cfg, const QString &pastaLog,
                           TOpcoesLog opcoesLog, QObject *parent)
    : QObject(parent),
      FConexao(tipo, cfg),
      FArquivoLog(pastaLog.toStdString(), std::move(opcoesLog)),
      FStatus(kStatusInicial),
      FRespTec(cfg.RespTec),
      FConfigNFCe(cfg.NFCe),
      FConfigCiclo(cfg.Ciclo),
      FNFCe(std::make_unique<TComponentesNFCe>()) {
  // The component's log messages go through LogSemFalhar, so a log file that cannot be written
  // never raises an error back into the component; the bool argument is left untouched.
  FNFCe->FiscalNFCe.SetOnGerarLog([this](const std::string &mensagem, bool &) {
    LogSemFalhar(QString::fromStdString(mensagem));
  });
  // Returns the number (nNF) of the first loaded note, or nullopt when the list is empty; logBanco
  // uses it to find the sale row to update.
  FNotaAtual = [this]() -> std::optional<int> {
    TNotasFiscais &notas = FNFCe->FiscalNFCe.NotasFiscais();
    if (notas.Count() == 0) return std::nullopt;
    return static_cast<int>(notas.Items(0).NFe().Ide.nNF);
  };
  // Each tick lowers FContagem by one, so FContagem counts seconds until the next cycle.
  FTimer.setInterval(1000);
  connect(&FTimer, &QTimer::timeout, this, &TComunicador::tmr1Timer);
}

TComunicador::~TComunicador() = default;

void TComunicador::SetStatus(const QString &texto) {
  // The text is stored before the signal goes out, so a slot that reads FStatus already sees the
  // new text.
  FStatus = texto;
  emit StatusAlterado(texto);
}

void TComunicador::SetCicloEnvio(TCicloEnvio ciclo) {
  FCiclo = std::move(ciclo);
}

void TComunicador::Log(const QString &Texto) {
  emit LinhaLog(Texto);
  FArquivoLog.Adicionar(Texto.toStdString());
}

// For the error paths: a log file that cannot be written must not hide the
// error being reported, which then goes to standard error as well.
void TComunicador::LogSemFalhar(const QString &texto) {
  try {
    Log(texto);
  } catch (const std::exception &e) {
    EscreverErro(texto);
    EscreverErro(TextoErro(e));
  }
}

// A click that arrives during a cycle's pass of the event loop must not start
// a cycle inside it.
bool TComunicador::RecusarSegundoCiclo() {
  if (!FCicloEmExecucao) return false;
  LogSemFalhar(QStringLiteral("Já existe um ciclo de envio em execução."));
  return true;
}

// Both queries fill locals, and members change only once both have succeeded, so a failure leaves
// FIniciado false and the earlier values in place. A successful load also empties the skip list.
void TComunicador::CarregarDadosIniciais() {
  QSqlDatabase db = Banco();
  const QVariant caixa =
      ::RetornaCampoTabela(db, QStringLiteral("COD_CAIXA"), QStringLiteral("PARAMETROS"));
  if (caixa.isNull())
    throw EBancoDados(
        "Não foi possível ler o número do caixa: a tabela PARAMETROS está vazia ou o campo "
        "COD_CAIXA da sua primeira linha está nulo.");
  const int codCaixa = ValorInteiro(caixa, QStringLiteral("PARAMETROS.COD_CAIXA"));

  TEmitenteCache emitente;
  {
    const QString sql = QStringLiteral("SELECT * FROM EMITENTE");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) ErroSql(q, sql);
    if (!q.next())
      throw EBancoDados("Não foi possível ler os dados do emitente: a tabela EMITENTE está vazia.");
    const QSqlRecord r = q.record();
    // Throws when the column does not exist, and turns a NULL value into an empty QString.
    auto campo = [&](const char *nome) {
      const int i = r.indexOf(QLatin1String(nome));
      if (i < 0)
        throw EBancoDados(std::string("Campo ") + nome + " não encontrado na tabela EMITENTE.");
      const QVariant v = q.value(i);
      return v.isNull() ? QString() : v.toString();
    };
    emitente.filial = campo("filial");
    emitente.fantasia = campo("fantasia");
    emitente.cep = campo("cep");
    emitente.telefone = campo("telefone");
    emitente.cnpj = campo("cnpj");
    emitente.ie = campo("ie");
    emitente.cnae = campo("cnae");
    emitente.im = campo("im");
  }

  FCodCaixa = codCaixa;
  FEmitente = emitente;
  FListaPular.clear();
  FIniciado = true;
  Log(QStringLiteral("Caixa: %1. Emitente: %2 (CNPJ %3).")
          .arg(FCodCaixa)
          .arg(FEmitente.filial, FEmitente.cnpj));
}

// The data loads at most once successfully. A failure is written to standard error and the log and
// emitted as FalhaInicializacao, then false is returned so the next call tries again.
bool TComunicador::GarantirDadosIniciais() {
  if (FIniciado) return true;
  try {
    CarregarDadosIniciais();
    return true;
  } catch (const std::exception &e) {
    const QString msg = QStringLiteral("Falha ao iniciar o comunicador: ") + TextoErro(e);
    EscreverErro(msg);
    LogSemFalhar(msg);
    emit FalhaInicializacao(msg);
    return false;
  }
}

bool TComunicador::Iniciar() {
  LogSemFalhar(QStringLiteral("Comunicador iniciado. Banco de dados: ") + FConexao.Descricao());
  if (!GarantirDadosIniciais()) return false;
  EnviarNotasOffline(false);
  return true;
}

// With FContagem at 3, the ticks show 2 and 1, and the tick that reaches 0 runs the cycle.
// btnprocessaClick sets 0 first, so its direct call takes the count to -1 and runs the cycle at
// once.
void TComunicador::tmr1Timer() {
  FContagem -= 1;
  SetStatus(kStatusContagem + QString::number(FContagem));
  if (FContagem < 1) {
    FTimer.stop();
    SetStatus(kStatusIniciado);
    // A start-up that failed (database down, empty tables) is retried here,
    // so that the cycle never runs for an unknown cash register.
    if (!GarantirDadosIniciais()) return;
    EnviarNotasOffline(false);
  }
}

void TComunicador::btnprocessaClick() {
  if (RecusarSegundoCiclo()) return;
  FContagem = 0;
  tmr1Timer();
}

void TComunicador::btnprocessapastaClick(const std::function<QString()> &escolherPasta) {
  if (RecusarSegundoCiclo()) return;
  // The timer is stopped while the folder is being chosen so that a cycle cannot start meanwhile.
  // An empty choice means cancel, and then the timer is restarted only if it had been running.
  const bool estavaAtivo = FTimer.isActive();
  FTimer.stop();
  const QString pasta = escolherPasta ? escolherPasta() : QString();
  if (pasta.isEmpty()) {
    if (estavaAtivo) FTimer.start();
    return;
  }
  ProcessarPasta(pasta);
}

void TComunicador::ProcessarPasta(const QString &pasta) {
  if (RecusarSegundoCiclo()) return;
  FTimer.stop();
  // The list is rebuilt on every call. The file count is logged before the start-up check, so it
  // appears even when that check fails.
  FArquivosPasta.clear();
  BuscarXMLPasta(pasta);
  LogSemFalhar(QStringLiteral("Encontrados %1 arquivos.").arg(FArquivosPasta.size()));
  if (!GarantirDadosIniciais()) return;
  EnviarNotasOffline(true);
}

bool TComunicador::IniciarPorPasta(const QString &pasta) {
  LogSemFalhar(QStringLiteral("Comunicador iniciado. Banco de dados: ") + FConexao.Descricao());
  if (!GarantirDadosIniciais()) return false;
  ProcessarPasta(pasta);
  return true;
}

void TComunicador::BuscarXMLPasta(const QString &pasta) {
  // A link back to an enclosing folder must not send the scan round forever.
  QSet<QString> visitadas;
  // Held in a std::function so that the lambda can call itself. canonicalFilePath returns an empty
  // string for a path that does not exist, which ends that branch.
  std::function<void(const QString &)> buscar = [&](const QString &atual) {
    const QString canonica = QFileInfo(atual).canonicalFilePath();
    if (canonica.isEmpty() || visitadas.contains(canonica)) return;
    visitadas.insert(canonica);
    const QDir dir(atual);
    const QFileInfoList entradas = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    const QString prefixo = atual.endsWith(u'/') ? atual : atual + u'/';
    for (const QFileInfo &e : entradas) {
      const QString nome = e.fileName();
      if (e.isDir()) {
        buscar(prefixo + nome);
      } else {
        // The extension is compared without regard to case: "A.XML" matches, while "nota.xml.bak"
        // and a file named just "xml" do not.
        const qsizetype ponto = nome.lastIndexOf(u'.');
        if (ponto >= 0 && nome.mid(ponto).compare(u".xml", Qt::CaseInsensitive) == 0)
          FArquivosPasta << prefixo + nome;
      }
    }
  };
  buscar(pasta);
}

void TComunicador::EnviarNotasOffline(bool bPorPasta) {
  if (RecusarSegundoCiclo()) return;
  FCicloEmExecucao = true;
  FTimer.stop();
  emit CicloAlterado(true);
  // Starts as true, so a cycle that throws still rearms the timer. A cycle set with SetCicloEnvio
  // takes the place of the default ::EnviarNotasOffline.
  bool rearmar = true;
  try {
    rearmar = FCiclo ? FCiclo(bPorPasta) : ::EnviarNotasOffline(*this, *FNFCe, bPorPasta);
  } catch (const std::exception &e) {
    LogSemFalhar(QStringLiteral("Erro no ciclo de envio: ") + TextoErro(e));
  } catch (...) {
    LogSemFalhar(QStringLiteral("Erro no ciclo de envio: erro desconhecido."));
  }
  // The flag is cleared only after both catch blocks, so any error inside the cycle still releases
  // the guard and emits CicloAlterado(false).
  FCicloEmExecucao = false;
  emit CicloAlterado(false);
  // No rearm once Encerrar has run, so the countdown never restarts during shutdown.
  if (rearmar && !FEncerrando) {
    FContagem = kIntervaloCiclo;
    FTimer.start();
  }
}

// Finds the sale row by the first loaded note's number and writes Texto into its erro_contingencia
// field. Every error, including an empty note list, is caught below and only logged.
void TComunicador::logBanco(const QString &Texto) {
  try {
    const std::optional<int> nota = FNotaAtual ? FNotaAtual() : std::nullopt;
    if (!nota) throw EFiscalDFeException("Nenhuma nota na lista de notas.");
    QSqlDatabase db = Banco();
    QVariant codigo;
    {
      const QString sql = QStringLiteral("select CODIGO from CUPOM where nfce_num = :pcodigo");
      QSqlQuery q(db);
      q.setForwardOnly(true);
      if (!q.prepare(sql)) ErroSql(q, sql);
      q.bindValue(QStringLiteral(":pcodigo"), *nota);
      if (!q.exec()) ErroSql(q, sql);
      if (!q.next()) return;  // no sale with that number: nothing to update
      codigo = q.value(0);
    }
    const QString sql =
        QStringLiteral("update CUPOM set erro_contingencia = :texto where CODIGO = :codigo");
    QSqlQuery u(db);
    if (!u.prepare(sql)) ErroSql(u, sql);
    // A null QString would be bound as NULL; "clears" means an empty text.
    u.bindValue(QStringLiteral(":texto"), Texto.isNull() ? QStringLiteral("") : Texto);
    u.bindValue(QStringLiteral(":codigo"), codigo);
    if (!u.exec()) ErroSql(u, sql);
  } catch (const std::exception &e) {
    LogSemFalhar(QStringLiteral("Erro ao gravar informação de log no banco: ") + TextoErro(e));
  }
}

// These wrappers pass the current connection to the free functions of the same names.
QVariant TComunicador::RetornaCampoTabela(const QString &CampoRetorno, const QString &TABELA) {
  return ::RetornaCampoTabela(Banco(), CampoRetorno, TABELA);
}

QString TComunicador::RetornaStringTabela(const QString &CampoRetorno, const QString &TABELA,
                                          const QString &Campochave, int ValorChave) {
  return ::RetornaStringTabela(Banco(), CampoRetorno, TABELA, Campochave, ValorChave);
}

int TComunicador::RetornaIntegerTabela(const QString &CampoRetorno, const QString &TABELA,
                                       const QString &Campochave, int ValorChave) {
  return ::RetornaIntegerTabela(Banco(), CampoRetorno, TABELA, Campochave, ValorChave);
}

std::vector<QSqlRecord> TComunicador::VendasOffline() {
  QSqlQuery q(Banco());
  q.setForwardOnly(true);
  if (!q.prepare(kSqlVendasOffline)) ErroSql(q, kSqlVendasOffline);
  q.bindValue(QStringLiteral(":COD_CAIXA"), FCodCaixa);
  if (!q.exec()) ErroSql(q, kSqlVendasOffline);
  return LinhasDaConsulta(q);
}

void TComunicador::ProcessarMensagens() {
  QCoreApplication::processEvents();
}

// Waits inside a nested event loop, so the timer and signals keep running. The wait ends early on
// EncerramentoSolicitado, and the result is false when shutdown was requested before or during it.
bool TComunicador::Aguardar(int milissegundos) {
  if (FEncerrando) return false;
  QEventLoop laco;
  QTimer relogio;
  relogio.setSingleShot(true);
  connect(&relogio, &QTimer::timeout, &laco, &QEventLoop::quit);
  connect(this, &TComunicador::EncerramentoSolicitado, &laco, &QEventLoop::quit);
  relogio.start(milissegundos);
  laco.exec();
  return !FEncerrando;
}

void TComunicador::Encerrar() {
  // The flag is set before the signal, so a woken Aguardar reads it as true and returns false.
  FEncerrando = true;
  FTimer.stop();
  emit EncerramentoSolicitado();
}
