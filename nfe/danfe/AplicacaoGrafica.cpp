#include "nfe/danfe/AplicacaoGrafica.h"

#include <QGuiApplication>
#include <cstdio>

namespace {

int GArgc = 1;
char GNome[] = "nfe";
char *GArgv[] = {GNome, nullptr};
QtMessageHandler GAnterior = nullptr;

// Without a desktop session Qt warns, on every start, that it made up a
// runtime folder; a command-line tool's output has no use for that line.
void FiltrarMensagens(QtMsgType tipo, const QMessageLogContext &contexto, const QString &texto) {
  if (tipo == QtWarningMsg && texto.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  if (GAnterior)
    GAnterior(tipo, contexto, texto);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(tipo, contexto, texto)));
}

}  // namespace

TAplicacaoGrafica::TAplicacaoGrafica() : TAplicacaoGrafica(GArgc, GArgv) {}

TAplicacaoGrafica::TAplicacaoGrafica(int &argc, char **argv) {
  if (QCoreApplication::instance()) return;
  // A PDF needs fonts and a paint device, never a screen: the offscreen
  // platform works with or without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  GAnterior = qInstallMessageHandler(FiltrarMensagens);
  FAplicacao = std::make_unique<QGuiApplication>(argc, argv);
}

TAplicacaoGrafica::~TAplicacaoGrafica() {
  if (!FAplicacao) return;
  FAplicacao.reset();
  qInstallMessageHandler(GAnterior);
}
