// Countdown, cycle entry point, folder mode and the non-blocking wait.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "AmbienteTeste.h"
#include "TestSupport.h"
#include "app/Comunicador.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

class ComunicadorTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBanco = apptest::CriarBanco(apptest::TMotor::Firebird, FDir.path());
    C = std::make_unique<TComunicador>(
        FBanco.Tipo, FBanco.Cfg, QString::fromStdString(FDir.path().string()), apptest::LogUtf8());
    // The cycle callback records whether it came from the folder button (true) or from the
    // countdown or the process button (false), and snapshots status, timer and running flag as
    // seen inside the cycle. It then runs FNoCiclo if set and returns FRearmar, which decides
    // whether the countdown is armed again afterwards.
    C->SetCicloEnvio([this](bool porPasta) {
      FCiclos.push_back(porPasta);
      FDurante.push_back({C->Status(), C->TimerAtivo(), C->CicloEmExecucao()});
      if (FNoCiclo) FNoCiclo();
      return FRearmar;
    });
    QObject::connect(C.get(), &TComunicador::StatusAlterado,
                     [this](const QString &s) { FStatus << s; });
    QObject::connect(C.get(), &TComunicador::LinhaLog, [this](const QString &s) { FMemo << s; });
  }

  // What a cycle saw of the communicator while it ran, one entry per call, kept in FDurante in
  // call order.
  struct TEstado {
    QString Status;
    bool TimerAtivo, EmExecucao;
  };

  testsupport::TempDir FDir;
  apptest::TBanco FBanco;
  std::unique_ptr<TComunicador> C;
  std::vector<bool> FCiclos;
  std::vector<TEstado> FDurante;
  // Hook run inside each cycle: the tests use it to quit an event loop, to throw, or to try to
  // start a second cycle from inside the first.
  std::function<void()> FNoCiclo;
  // Returned by every cycle; false leaves the timer stopped and the count at -1 until the button
  // starts a new cycle.
  bool FRearmar = true;
  QStringList FStatus, FMemo;
};

// Iniciar runs one cycle at once, with the timer off and the running flag on, then arms the count
// at 600. Each tick lowers the count before showing it.
TEST_F(ComunicadorTest, ContagemRegressiva) {
  EXPECT_EQ(C->Status(), QStringLiteral("Enviando Contingências em..."));
  EXPECT_EQ(C->tmr1().interval(), 1000);
  ASSERT_TRUE(C->Iniciar());
  ASSERT_EQ(FCiclos.size(), 1u);
  EXPECT_FALSE(FDurante[0].TimerAtivo);
  EXPECT_TRUE(FDurante[0].EmExecucao);
  EXPECT_EQ(C->Contagem(), 600);
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_FALSE(C->CicloEmExecucao());

  C->tmr1Timer();
  EXPECT_EQ(C->Status(), QStringLiteral("Enviando contingencia em...599"));
  EXPECT_EQ(C->Contagem(), 599);
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_EQ(FCiclos.size(), 1u);

  // With the count at 2, a tick shows 1, so nothing starts yet.
  C->SetContagem(2);
  C->tmr1Timer();
  EXPECT_EQ(C->Status(), QStringLiteral("Enviando contingencia em...1"));
  EXPECT_EQ(FCiclos.size(), 1u);

  FStatus.clear();
  C->tmr1Timer();  // reaches 0: the cycle starts with the timer off
  EXPECT_EQ(FStatus, (QStringList{QStringLiteral("Enviando contingencia em...0"),
                                  QStringLiteral("Processo iniciado.")}));
  ASSERT_EQ(FCiclos, (std::vector<bool>{false, false}));
  EXPECT_EQ(FDurante[1].Status, QStringLiteral("Processo iniciado."));
  EXPECT_FALSE(FDurante[1].TimerAtivo);
  EXPECT_TRUE(FDurante[1].EmExecucao);
  EXPECT_EQ(C->Contagem(), 600);
  EXPECT_TRUE(C->TimerAtivo());
  // The label keeps the cycle's last text until the next tick.
  EXPECT_EQ(C->Status(), QStringLiteral("Processo iniciado."));
  // After a cycle the count is back at 600, so the next tick shows 599.
  C->tmr1Timer();
  EXPECT_EQ(C->Status(), QStringLiteral("Enviando contingencia em...599"));
}

// The timer really drives the countdown through the event loop.
TEST_F(ComunicadorTest, TimerDisparaOCicloPeloLacoDeEventos) {
  // With a 5 ms interval and a count of 3, the timer's cycle comes after three ticks; the 10 s
  // guard ends the loop if it never does.
  ASSERT_TRUE(C->Iniciar());
  C->tmr1().setInterval(5);
  C->SetContagem(3);
  QEventLoop laco;
  FNoCiclo = [&laco]() { laco.quit(); };
  QTimer guarda;
  guarda.setSingleShot(true);
  QObject::connect(&guarda, &QTimer::timeout, &laco, &QEventLoop::quit);
  guarda.start(10000);
  laco.exec();
  // One cycle from Iniciar and one from the countdown reaching 0.
  EXPECT_EQ(FCiclos.size(), 2u);
  EXPECT_TRUE(FStatus.contains(QStringLiteral("Enviando contingencia em...2")));
  EXPECT_TRUE(FStatus.contains(QStringLiteral("Enviando contingencia em...1")));
  EXPECT_TRUE(FStatus.contains(QStringLiteral("Enviando contingencia em...0")));
}

TEST_F(ComunicadorTest, BotaoProcessarIniciaUmCicloNaHora) {
  ASSERT_TRUE(C->Iniciar());
  C->tmr1Timer();
  C->tmr1Timer();
  FStatus.clear();
  // The click shows -1 rather than the pending 598, runs the cycle with the timer off at once,
  // then re-arms at 600.
  C->btnprocessaClick();
  EXPECT_EQ(FStatus, (QStringList{QStringLiteral("Enviando contingencia em...-1"),
                                  QStringLiteral("Processo iniciado.")}));
  EXPECT_EQ(FCiclos.size(), 2u);
  EXPECT_FALSE(FDurante[1].TimerAtivo);
  EXPECT_EQ(C->Contagem(), 600);
  EXPECT_TRUE(C->TimerAtivo());
}

TEST_F(ComunicadorTest, CicloAbandonadoDeixaAContagemParada) {
  ASSERT_TRUE(C->Iniciar());
  // With the cycle returning false, the communicator neither restarts the timer nor resets the
  // count, so it stays at -1.
  FRearmar = false;
  C->btnprocessaClick();
  EXPECT_EQ(FCiclos.size(), 2u);
  EXPECT_FALSE(C->TimerAtivo());
  EXPECT_EQ(C->Contagem(), -1);
  FRearmar = true;
  C->btnprocessaClick();  // only the button starts the next one
  EXPECT_EQ(FCiclos.size(), 3u);
  EXPECT_TRUE(C->TimerAtivo());
}

TEST_F(ComunicadorTest, ErroQueEscapaDoCicloEhRegistradoEAContagemSegue) {
  // An exception thrown from the cycle is logged with a prefix, the running flag is cleared and
  // the countdown is re-armed to 600 as after a normal cycle.
  FNoCiclo = []() { throw EFiscalDFeException("falha simulada"); };
  ASSERT_TRUE(C->Iniciar());
  EXPECT_TRUE(FMemo.contains(QStringLiteral("Erro no ciclo de envio: falha simulada")));
  EXPECT_FALSE(C->CicloEmExecucao());
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_EQ(C->Contagem(), 600);
}

// A click that sneaks in during the cycle's pass of the event loop must not
// start a second cycle inside the first.
TEST_F(ComunicadorTest, CiclosNuncaSeSobrepoem) {
  // Each of the three entry points, tried while a cycle runs, only logs that one is already
  // running; none of them starts another.
  FNoCiclo = [this]() {
    C->btnprocessaClick();
    C->EnviarNotasOffline(false);
    C->btnprocessapastaClick([]() { return QStringLiteral("/"); });
  };
  ASSERT_TRUE(C->Iniciar());
  EXPECT_EQ(FCiclos.size(), 1u);
  EXPECT_EQ(FMemo.filter(QStringLiteral("Já existe um ciclo de envio em execução.")).size(), 3);
  EXPECT_TRUE(C->TimerAtivo());
}

TEST_F(ComunicadorTest, ModoPasta) {
  testsupport::TempDir xmls;
  // Only the names ending in .xml in any letter case count: c.txt, e.xml.bak and the bare file
  // named xml are skipped, and the search goes into sub.
  for (const char *nome : {"a.XML", "b.xml", "c.txt", "sub/d.Xml", "sub/e.xml.bak", "xml"})
    testsupport::WriteFile(xmls / nome, "<x/>");
  fs::create_directory_symlink(xmls.path(), xmls / "sub" / "volta");  // a loop
  ASSERT_TRUE(C->Iniciar());

  const QString pasta = QString::fromStdString(xmls.path().string());
  C->btnprocessapastaClick([&]() { return pasta; });
  QStringList achados = C->ArquivosPasta();
  achados.sort();
  // Each file appears once even though sub/volta links back to the root folder.
  EXPECT_EQ(achados, (QStringList{pasta + "/a.XML", pasta + "/b.xml", pasta + "/sub/d.Xml"}));
  EXPECT_TRUE(FMemo.contains(QStringLiteral("Encontrados 3 arquivos.")));
  // The folder press runs a cycle with true, after the false one from Iniciar.
  EXPECT_EQ(FCiclos, (std::vector<bool>{false, true}));
  EXPECT_FALSE(FDurante[1].TimerAtivo);
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_EQ(C->Contagem(), 600);

  // A new press builds a new list.
  testsupport::TempDir outra;
  testsupport::WriteFile(outra / "f.xml", "<x/>");
  const QString segunda = QString::fromStdString(outra.path().string());
  C->btnprocessapastaClick([&]() { return segunda; });
  EXPECT_EQ(C->ArquivosPasta(), QStringList{segunda + "/f.xml"});

  // A cancelled picker scans nothing and leaves the countdown as it was.
  C->btnprocessapastaClick([]() { return QString(); });
  // Three cycles so far: Iniciar and the two folder presses; the empty answer from the picker
  // added none.
  EXPECT_EQ(FCiclos.size(), 3u);
  EXPECT_TRUE(C->TimerAtivo());
}

TEST_F(ComunicadorTest, AguardarNaoBloqueiaEEncerraCedo) {
  bool disparou = false;
  QTimer::singleShot(5, [&disparou]() { disparou = true; });
  // Aguardar lets the event loop run, so the 5 ms single shot fires inside a 50 ms wait; it
  // returns true when the wait ends by itself.
  EXPECT_TRUE(C->Aguardar(50));
  EXPECT_TRUE(disparou);

  // "Sair" during a long wait ends it at once.
  QTimer::singleShot(5, C.get(), [this]() { C->Encerrar(); });
  // Encerrar makes a running wait return false at once, and every later wait returns false
  // immediately.
  EXPECT_FALSE(C->Aguardar(600000));
  EXPECT_TRUE(C->Encerrando());
  EXPECT_FALSE(C->Aguardar(600000));
}

TEST_F(ComunicadorTest, LogVaiParaOMemoSemCarimboEParaOArquivoComCarimbo) {
  C->Log(QStringLiteral("Processo iniciado."));
  ASSERT_EQ(FMemo.size(), 1);
  EXPECT_EQ(FMemo[0], QStringLiteral("Processo iniciado."));
  const std::string arquivo = testsupport::ReadFile(FDir / "logNotasOffline.txt");
  ASSERT_EQ(arquivo.size(), std::string("[dd/mm/yyyy hh:nn:ss] : Processo iniciado.\r\n").size());
  // The stamp "[dd/mm/yyyy hh:nn:ss" takes 20 characters, so only the fixed tail after it is
  // compared.
  EXPECT_EQ(arquivo.substr(20), "] : Processo iniciado.\r\n");
}

}  // namespace
