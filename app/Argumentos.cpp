/*
 * Turns the command line into a TArgumentos. The database choice is made first, by position, and
 * then each argument from index 1 on is matched against the options in order. The first usage
 * error stops parsing and is returned in Erro. Unknown single-dash arguments only add a warning.
 * TextoAjuda builds the usage text.
 */
#include "app/Argumentos.h"

namespace {

// ASCII-only folding: a Unicode lower-casing would turn some look-alike
// letters into "i" and accept texts the rule does not.
QString MinusculasAscii(const QString &s) {
  // Only 'A' to 'Z' move, each by 32 to its lower-case letter, so "-FIREBIRD" and "-FireBird" both
  // become "-firebird" and every other character is left as it is.
  QString r = s;
  for (QChar &c : r)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return r;
}

}  // namespace

bool EscolheFirebird(const QStringList &args) {
  // Only indexes 1 and 2 count, and the size bound keeps short lists in range: {"prog",
  // "--uma-vez", "-FIREBIRD"} selects Firebird, but the same word at index 3 does not.
  for (int i = 1; i <= 2 && i < args.size(); ++i)
    if (MinusculasAscii(args[i]) == u"-firebird") return true;
  return false;
}

TArgumentos InterpretarArgumentos(const QStringList &args) {
  TArgumentos a;
  // This is set before the loop, so the database choice stands even when the loop returns early
  // with an error.
  if (EscolheFirebird(args)) a.Banco = TTipoBanco::Firebird;
  for (int i = 1; i < args.size(); ++i) {
    const QString &arg = args[i];
    if (MinusculasAscii(arg) == u"-firebird") {
      // At index 1 or 2 the word was already used by EscolheFirebird and passes silently; later
      // positions only produce a warning.
      if (i > 2)
        a.Avisos << QStringLiteral("\"%1\" só vale como primeiro ou segundo argumento; ignorado.")
                        .arg(arg);
    } else if (arg == u"--config") {
      // A trailing "--config" has no value to take, which is a usage error.
      if (i + 1 >= args.size()) {
        a.Erro = QStringLiteral("A opção --config exige o caminho do arquivo.");
        return a;
      }
      // The ++i consumes the value, so a path that begins with "--" is not parsed as an option.
      a.ArquivoConfig = args[++i];
    } else if (arg.startsWith(u"--config=")) {
      // mid(9) drops the nine characters of "--config=": "--config=a.ini" gives "a.ini", and
      // "--config=" alone gives an empty path, which is an error.
      a.ArquivoConfig = arg.mid(9);
      if (a.ArquivoConfig.isEmpty()) {
        a.Erro = QStringLiteral("A opção --config exige o caminho do arquivo.");
        return a;
      }
    } else if (arg == u"--pasta" || arg.startsWith(u"--pasta=")) {
      // A bare "--pasta" at the end takes no value and leaves Pasta as it was; mid(8) drops
      // "--pasta=".
      if (arg == u"--pasta" && i + 1 < args.size())
        a.Pasta = args[++i];
      else if (arg != u"--pasta")
        a.Pasta = arg.mid(8);
      if (a.Pasta.isEmpty()) {
        a.Erro = QStringLiteral("A opção --pasta exige a pasta dos XML.");
        return a;
      }
    } else if (arg == u"--sem-janela") {
      a.SemJanela = true;
    } else if (arg == u"--uma-vez") {
      a.UmaVez = true;
    } else if (arg == u"--mostrar") {
      a.Mostrar = true;
    } else if (arg == u"--help" || arg == u"-h") {
      a.Ajuda = true;
    } else if (arg == u"--version") {
      a.Versao = true;
    } else if (arg.startsWith(u"--")) {
      a.Erro = QStringLiteral("Opção desconhecida: %1").arg(arg);
      return a;
    } else {
      // Toolkit options (-platform, -style ...) and anything the POS adds.
      a.Avisos << QStringLiteral("Argumento ignorado: %1").arg(arg);
    }
  }
  return a;
}

QString TextoAjuda(const QString &programa) {
  return QStringLiteral(
             "Uso: %1 [-firebird] [opções]\n"
             "\n"
             "Comunicador de NFC-e em contingência: envia à SEFAZ as vendas que o PDV emitiu\n"
             "offline (CUPOM.OFFLINE = 1) do caixa configurado em PARAMETROS.\n"
             "\n"
             "  -firebird        usa o banco Firebird (só como 1º ou 2º argumento, qualquer\n"
             "                   caixa de letras); sem ele, SQL Server por ODBC (FreeTDS)\n"
             "  --config ARQ     arquivo de configuração (padrão: comunicador.ini ao lado\n"
             "                   do executável)\n"
             "  --sem-janela     sem janela nem ícone na bandeja: inicia e faz a contagem\n"
             "                   regressiva, com o log na saída padrão\n"
             "  --uma-vez        inicia, executa um ciclo de envio e termina\n"
             "  --pasta PASTA    sem janela: envia os XML da pasta e subpastas (modo pasta)\n"
             "                   no lugar do primeiro ciclo; com --uma-vez termina depois\n"
             "  --mostrar        mostra a janela ao iniciar (normalmente só o ícone)\n"
             "  --version        mostra a versão\n"
             "  -h, --help       mostra esta ajuda\n"
             "\n"
             "Códigos de saída: 0 sucesso, 1 falha (motivo na saída de erro), 2 uso incorreto.\n")
      .arg(programa);
}
