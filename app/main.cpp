// comunicador: the tray application, or the same start-up and countdown
// without a window (--sem-janela), or one cycle and exit (--uma-vez).
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <memory>

#include "app/Argumentos.h"
#include "app/Comunicador.h"
#include "app/Configuracao.h"
#include "app/gui/Principal.h"

namespace {

int GSinalFd = -1;

// SIGTERM/SIGINT end the program through the event loop, so that the log is
// flushed and the database closed as on "Sair".
//
// The signals are blocked in every thread and read from a signalfd by the
// event loop.  A handler would run on whichever thread the kernel picks,
// which can be one of the Firebird client's own threads; the embedded engine
// then never finishes detaching.  Blocking happens before the application
// object exists, so every thread started later (toolkit, database client)
// inherits it.  Child processes inherit the mask too: whoever starts one
// must unblock the two signals in it (for QProcess, setChildProcessModifier).
void BloquearSinais() {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  GSinalFd = ::signalfd(-1, &sinais, SFD_CLOEXEC | SFD_NONBLOCK);
}

void TratarSinais(TComunicador &comunicador) {
  if (GSinalFd < 0) return;
  auto *aviso = new QSocketNotifier(GSinalFd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(aviso, &QSocketNotifier::activated, [&comunicador, aviso]() {
    signalfd_siginfo info;
    while (::read(GSinalFd, &info, sizeof info) > 0) {
    }
    aviso->setEnabled(false);
    comunicador.Encerrar();
    // exit(), not quit(): quit() asks the windows first, and closing the
    // main window only hides it.
    QCoreApplication::exit(0);
  });
}

void Erro(const QString &texto) {
  std::cerr << texto.toLocal8Bit().constData() << std::endl;
}

bool TemTela() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char *argv[]) {
  // Past a file-size limit a write fails with EFBIG, reported as the file
  // that could not be written and left pending, instead of the signal
  // killing the communicator half way through a note.
  std::signal(SIGXFSZ, SIG_IGN);
  // The database rule reads the command line as the POS passes it, before
  // the toolkit takes its own options out of argv.
  QStringList bruto;
  for (int i = 0; i < argc; ++i) bruto << QString::fromLocal8Bit(argv[i]);
  const TArgumentos args = InterpretarArgumentos(bruto);
  if (args.Ajuda) {
    std::cout << TextoAjuda(QStringLiteral("comunicador")).toLocal8Bit().constData();
    return 0;
  }
  if (args.Versao) {
    std::cout << "comunicador " NFE_VERSION << std::endl;
    return 0;
  }
  if (!args.Erro.isEmpty()) {
    Erro(args.Erro);
    Erro(QStringLiteral("Use --help para ver as opções."));
    return 2;
  }

  const bool semJanela = args.SemJanela || args.UmaVez || !args.Pasta.isEmpty();
  if (!semJanela && !TemTela()) {
    Erro(
        QStringLiteral("Nenhuma tela disponível (DISPLAY não definido): use --sem-janela para "
                       "executar sem janela."));
    return 1;
  }

  // --uma-vez has no event loop: there the signals keep their default
  // action (an interrupted run loses nothing: the log only appends, the
  // database commits per statement).
  if (!args.UmaVez) BloquearSinais();

  // Without a window the receipt's PDF writer still needs a graphical
  // application object; the offscreen platform gives one without a display.
  if (semJanela && !TemTela()) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> app;
  if (semJanela)
    app = std::make_unique<QGuiApplication>(argc, argv);
  else
    app = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("comunicador"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NFE_VERSION));

  for (const QString &aviso : args.Avisos) Erro(aviso);

  TConfiguracao cfg;
  try {
    const bool explicito = !args.ArquivoConfig.isEmpty();
    const QString arquivo = explicito ? args.ArquivoConfig
                                      : QCoreApplication::applicationDirPath() + u'/' +
                                            QLatin1String(kArquivoConfiguracao);
    cfg = LerConfiguracao(arquivo, explicito);
  } catch (const std::exception &e) {
    Erro(QString::fromUtf8(e.what()));
    return 1;
  }
  for (const QString &aviso : cfg.Avisos) Erro(aviso);
  const QString pastaLog =
      cfg.PastaLog.isEmpty() ? QCoreApplication::applicationDirPath() : cfg.PastaLog;

  std::unique_ptr<TComunicador> comunicador;
  try {
    comunicador = std::make_unique<TComunicador>(args.Banco, cfg, pastaLog);
  } catch (const std::exception &e) {
    Erro(QString::fromUtf8(e.what()));
    return 1;
  }
  TratarSinais(*comunicador);

  if (semJanela) {
    QObject::connect(comunicador.get(), &TComunicador::LinhaLog, [](const QString &linha) {
      std::cout << linha.toLocal8Bit().constData() << std::endl;
    });
    const QString pasta = args.Pasta;
    auto iniciar = [&comunicador, pasta]() {
      return pasta.isEmpty() ? comunicador->Iniciar() : comunicador->IniciarPorPasta(pasta);
    };
    if (args.UmaVez) return iniciar() ? 0 : 1;
    QTimer::singleShot(0, comunicador.get(), [iniciar]() {
      if (!iniciar()) QCoreApplication::exit(1);
    });
    return app->exec();
  }

  QApplication::setQuitOnLastWindowClosed(false);
  TfrmPrincipal janela(*comunicador);
  if (args.Mostrar) janela.show();
  // Start-up runs once the event loop turns, so the tray icon and the window
  // answer while the first cycle works.
  QTimer::singleShot(0, &janela, [&janela]() { janela.FormCreate(); });
  return app->exec();
}
