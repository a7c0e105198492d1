// pdv-demo: the point of sale's stand-in for `make demo`.  Issues sales of
// the demo database offline and writes their signed XML as the POS does.
//
//   pdv-demo -firebird --config comunicador.ini [--pasta DIR] [--autorizar] NUM...
#include <QGuiApplication>
#include <QStringList>
#include <iostream>

#include "app/Argumentos.h"
#include "app/Comunicador.h"
#include "app/Configuracao.h"
#include "app/demo/PDVDemo.h"

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QString config, pasta;
  bool autorizar = false, firebird = false;
  QList<int> numeros;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    bool ok = false;
    if (a.compare(u"-firebird", Qt::CaseInsensitive) == 0)
      firebird = true;
    else if (a == u"--config" && i + 1 < args.size())
      config = args[++i];
    else if (a == u"--pasta" && i + 1 < args.size())
      pasta = args[++i];
    else if (a == u"--autorizar")
      autorizar = true;
    else if (const int n = a.toInt(&ok); ok)
      numeros << n;
    else {
      std::cerr << "Uso: pdv-demo [-firebird] --config ARQ [--pasta DIR] [--autorizar] NUM..."
                << std::endl;
      return 2;
    }
  }
  try {
    const TConfiguracao cfg = LerConfiguracao(config, !config.isEmpty());
    TComunicador c(firebird ? TTipoBanco::Firebird : TTipoBanco::SQLServer, cfg,
                   cfg.PastaLog.isEmpty() ? QStringLiteral(".") : cfg.PastaLog);
    c.CarregarDadosIniciais();
    for (int n : numeros) {
      const TNotaPDV nota = EmitirOffline(c, n, pasta, autorizar);
      std::cout << "PDV: venda " << n << " emitida em contingência: " << nota.Arquivo
                << (autorizar ? " (já autorizada na SEFAZ)" : "") << std::endl;
    }
  } catch (const std::exception &e) {
    std::cerr << "pdv-demo: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
