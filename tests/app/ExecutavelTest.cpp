// The `comunicador` program itself: options, exit codes, headless modes and
// the window started on the offscreen platform.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "AmbienteTeste.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct TResultado {
  int Codigo = -1;
  QString Saida, Erro;
};

QProcessEnvironment Ambiente() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  return env;
}

TResultado Rodar(const QStringList &args, QProcessEnvironment env = Ambiente()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(COMUNICADOR_EXE), args);
  EXPECT_TRUE(p.waitForFinished(120000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

QString Config(const fs::path &pasta, const apptest::TBanco &banco) {
  const fs::path arquivo = pasta / "comunicador.ini";
  testsupport::WriteFile(arquivo, "[Firebird]\nServer =\nDatabase = " + banco.Arquivo.string() +
                                      "\n[Log]\nPasta = " + pasta.string() +
                                      "\n[Ciclo]\nEsperaVenda = 0\n");
  return QString::fromStdString(arquivo.string());
}

TEST(Executavel, AjudaVersaoEUsoIncorreto) {
  TResultado r = Rodar({QStringLiteral("--help")});
  EXPECT_EQ(r.Codigo, 0);
  EXPECT_TRUE(r.Saida.contains(QStringLiteral("-firebird"))) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains(QStringLiteral("--sem-janela")));
  r = Rodar({QStringLiteral("--version")});
  EXPECT_EQ(r.Codigo, 0);
  EXPECT_TRUE(r.Saida.startsWith(QStringLiteral("comunicador "))) << r.Saida.toStdString();
  r = Rodar({QStringLiteral("--nao-existe")});
  EXPECT_EQ(r.Codigo, 2);
  EXPECT_TRUE(r.Erro.contains(QStringLiteral("Opção desconhecida: --nao-existe")))
      << r.Erro.toStdString();
  r = Rodar(
      {QStringLiteral("--uma-vez"), QStringLiteral("--config"), QStringLiteral("/nao/existe.ini")});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(
      r.Erro.contains(QStringLiteral("Arquivo de configuração não encontrado: /nao/existe.ini")))
      << r.Erro.toStdString();
}

TEST(Executavel, UmaVezComFirebirdEmbarcado) {
  testsupport::TempDir dir;
  const apptest::TBanco banco = apptest::CriarBanco(apptest::TMotor::Firebird, dir.path());
  const TResultado r = Rodar({QStringLiteral("-FIREBIRD"), QStringLiteral("--config"),
                              Config(dir.path(), banco), QStringLiteral("--uma-vez")});
  EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains(QStringLiteral(
      "Caixa: 1. Emitente: VELTRIM COMERCIO DE ALIMENTOS LTDA (CNPJ 12345678000195).")))
      << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains(QStringLiteral("Quantidade de registros: 4")));
  const std::string log = testsupport::ReadFile(dir / "logNotasOffline.txt");
  EXPECT_NE(log.find("] : Quantidade de registros: 4\r\n"), std::string::npos) << log;
}

TEST(Executavel, FalhaDeConexaoSaiComCodigo1) {
  testsupport::TempDir dir;
  apptest::TBanco banco;
  banco.Arquivo = dir / "sumiu.fdb";
  const TResultado r = Rodar({QStringLiteral("-firebird"), QStringLiteral("--config"),
                              Config(dir.path(), banco), QStringLiteral("--uma-vez")});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains(QStringLiteral("arquivo do banco de dados não encontrado")))
      << r.Erro.toStdString();
}

TEST(Executavel, JanelaSemTelaPedeSemJanela) {
  QProcessEnvironment env = Ambiente();
  for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(v));
  const TResultado r = Rodar({QStringLiteral("-firebird")}, env);
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains(QStringLiteral("use --sem-janela"))) << r.Erro.toStdString();
}

// Headless and windowed runs stay up (countdown) until told to stop; SIGTERM
// ends them cleanly.
TEST(Executavel, ContinuaRodandoAteReceberSigterm) {
  testsupport::TempDir dir;
  const apptest::TBanco banco = apptest::CriarBanco(apptest::TMotor::Firebird, dir.path());
  const QString config = Config(dir.path(), banco);
  for (bool comJanela : {false, true}) {
    SCOPED_TRACE(comJanela ? "janela" : "sem janela");
    QProcess p;
    QProcessEnvironment env = Ambiente();
    if (comJanela) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-firebird"), QStringLiteral("--config"), config};
    if (!comJanela) args << QStringLiteral("--sem-janela");
    p.start(QStringLiteral(COMUNICADOR_EXE), args);
    ASSERT_TRUE(p.waitForStarted());
    // The first cycle is over once its last line is in the log file.
    const fs::path log = dir / "logNotasOffline.txt";
    for (int i = 0; i < 600; ++i) {
      if (fs::exists(log) &&
          testsupport::ReadFile(log).find("nenhuma nota foi enviada.") != std::string::npos)
        break;
      p.waitForFinished(100);
    }
    EXPECT_EQ(p.state(), QProcess::Running);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    fs::remove(log);
  }
}

}  // namespace
