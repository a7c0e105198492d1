// The communicator without its window: start-up, countdown, the cycle entry
// point, the activity log and the lookups.  The Qt window (gui/Principal.h)
// and the headless mode are thin shells over this object; everything runs on
// the thread that owns it.
//
// Cycle entry point.  `EnviarNotasOffline(bPorPasta)` runs the transmission
// cycle (app/CicloEnvio.h) on the NF-e component this object owns, or the
// function set with SetCicloEnvio.  The wrapper stops the countdown timer while the function runs,
// refuses to start a second cycle meanwhile, and when the function returns
// true sets the countdown to 600 and enables the timer again.  A function
// that returns false leaves the countdown stopped (an abandoned cycle: the
// next one starts only from the button).  Exceptions escaping the function
// are logged and the countdown is re-armed.
//
// Current note for logBanco: nNF of the first note of the component's list
// (nullopt when the list is empty), or what the function set with
// SetNotaAtual returns.
//
// The component's own log lines (errors on their way to being raised,
// warnings such as a QR code hashed without a CSC) go to the activity log.
#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Argumentos.h"
#include "app/ConexaoBanco.h"
#include "app/Configuracao.h"
#include "app/LogAtividade.h"

// Issuer texts read once at start-up from the first EMITENTE row.
struct TComponentesNFCe;

struct TEmitenteCache {
  QString filial, fantasia, cep, telefone, cnpj, ie, cnae, im;
};

class TComunicador : public QObject {
  Q_OBJECT
public:
  using TCicloEnvio = std::function<bool(bool bPorPasta)>;
  using TNotaAtual = std::function<std::optional<int>()>;

  static constexpr int kIntervaloCiclo = 600;
  static const QString kStatusInicial;     // "Enviando Contingências em..."
  static const QString kStatusContagem;    // "Enviando contingencia em..." + seconds
  static const QString kStatusIniciado;    // "Processo iniciado."
  static const QString kSqlVendasOffline;  // QVendasOFFLINE

  TComunicador(TTipoBanco tipo, const TConfiguracao &cfg, const QString &pastaLog,
               TOpcoesLog opcoesLog = {}, QObject *parent = nullptr);
  ~TComunicador() override;

  // Start-up without the window: reads the cash register and the issuer,
  // then runs the first cycle (which arms the countdown).  On failure the
  // message goes to the log, to standard error and to FalhaInicializacao;
  // no cycle runs and the countdown stays off.  Returns whether it started.
  bool Iniciar();
  // Reads COD_CAIXA and the issuer cache and clears the skip list; raises
  // with a Portuguese message when the database cannot give them.
  void CarregarDadosIniciais();
  bool Iniciado() const { return FIniciado; }

  // Countdown step (once a second while the timer runs).
  void tmr1Timer();
  // "Processar Contingências...": countdown to 0 and one step, so a cycle starts now.
  void btnprocessaClick();
  // "Abrir Pasta e processar contingências": stops the countdown, asks for a
  // folder, lists its XML files and runs a folder-mode cycle.  An empty
  // answer (picker cancelled) scans nothing and restores the countdown.
  void btnprocessapastaClick(const std::function<QString()> &escolherPasta);
  // Folder mode on a folder already chosen: the list built anew from it,
  // "Encontrados N arquivos." logged, and a folder-mode cycle.
  void ProcessarPasta(const QString &pasta);
  // Start-up without the window that runs folder mode on `pasta` instead of
  // the first database cycle.  Returns whether it started.
  bool IniciarPorPasta(const QString &pasta);
  void EnviarNotasOffline(bool bPorPasta);
  void SetCicloEnvio(TCicloEnvio ciclo);
  bool CicloEmExecucao() const { return FCicloEmExecucao; }

  int Contagem() const { return FContagem; }
  void SetContagem(int segundos) { FContagem = segundos; }
  QTimer &tmr1() { return FTimer; }
  bool TimerAtivo() const { return FTimer.isActive(); }
  const QString &Status() const { return FStatus; }
  void SetStatus(const QString &texto);

  int CodCaixa() const { return FCodCaixa; }
  const TEmitenteCache &Emitente() const { return FEmitente; }
  // The technical responsible of the settings file, for rebuilt notes.
  const TConfigRespTec &RespTec() const { return FRespTec; }
  const TConfigNFCe &ConfigNFCe() const { return FConfigNFCe; }
  const TConfigCiclo &ConfigCiclo() const { return FConfigCiclo; }
  // The NF-e component and its DANFE generator, owned until exit.
  TComponentesNFCe &NFCe() { return *FNFCe; }
  // NFCE_NUM of sales whose repaired resend failed; skipped until exit.
  QList<int> &ListaPular() { return FListaPular; }
  // Files of folder mode.
  QStringList &ArquivosPasta() { return FArquivosPasta; }
  // Appends every *.xml (any case) of the folder and its subfolders, depth first.
  void BuscarXMLPasta(const QString &pasta);

  // Activity log: the memo (signal LinhaLog) and logNotasOffline.txt.
  // Raises when the file cannot be written.
  void Log(const QString &Texto);
  // Stores Texto in CUPOM.erro_contingencia of the current note's sale (an
  // empty text clears it).  Never raises: failures are logged.
  void logBanco(const QString &Texto);
  void SetNotaAtual(TNotaAtual fonte) { FNotaAtual = std::move(fonte); }

  QVariant RetornaCampoTabela(const QString &CampoRetorno, const QString &TABELA);
  QString RetornaStringTabela(const QString &CampoRetorno, const QString &TABELA,
                              const QString &Campochave, int ValorChave);
  int RetornaIntegerTabela(const QString &CampoRetorno, const QString &TABELA,
                           const QString &Campochave, int ValorChave);

  TConexaoBanco &Conexao() { return FConexao; }
  QSqlDatabase Banco() { return FConexao.Banco(); }
  TLogAtividade &ArquivoLog() { return FArquivoLog; }
  // This register's pending sales (OFFLINE = 1) in NFCE_NUM order, read
  // whole so that no read transaction stays open while they are processed.
  std::vector<QSqlRecord> VendasOffline();

  // One pass of the event loop.
  void ProcessarMensagens();
  // Waits without blocking the window (events keep flowing); returns false
  // when the application is ending and the caller should stop.
  bool Aguardar(int milissegundos);
  // The application is ending: stops the countdown and wakes any wait.
  void Encerrar();
  bool Encerrando() const { return FEncerrando; }

signals:
  void LinhaLog(const QString &texto);
  void StatusAlterado(const QString &texto);
  void CicloAlterado(bool emExecucao);
  void FalhaInicializacao(const QString &mensagem);
  void EncerramentoSolicitado();

private:
  bool GarantirDadosIniciais();
  bool RecusarSegundoCiclo();
  void LogSemFalhar(const QString &texto);

  TConexaoBanco FConexao;
  TLogAtividade FArquivoLog;
  QTimer FTimer;
  TCicloEnvio FCiclo;
  TNotaAtual FNotaAtual;
  QString FStatus;
  int FContagem = 0;
  int FCodCaixa = 0;
  TEmitenteCache FEmitente;
  TConfigRespTec FRespTec;
  TConfigNFCe FConfigNFCe;
  TConfigCiclo FConfigCiclo;
  std::unique_ptr<TComponentesNFCe> FNFCe;
  QList<int> FListaPular;
  QStringList FArquivosPasta;
  bool FIniciado = false;
  bool FCicloEmExecucao = false;
  bool FEncerrando = false;
};
