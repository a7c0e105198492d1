// The window on Qt's offscreen platform: components, countdown texts, hiding
// and showing.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "AmbienteTeste.h"
#include "TestSupport.h"
#include "app/Comunicador.h"
#include "app/gui/Principal.h"

namespace {

class JanelaTest : public ::testing::Test {
protected:
  void Montar(const std::string &sqlExtra = "") {
    FBanco = apptest::CriarBanco(apptest::TMotor::Firebird, FDir.path(), sqlExtra);
    C = std::make_unique<TComunicador>(
        FBanco.Tipo, FBanco.Cfg, QString::fromStdString(FDir.path().string()), apptest::LogUtf8());
    C->SetCicloEnvio([this](bool porPasta) {
      FCiclos.push_back(porPasta);
      FBotoesDurante.push_back(J->btnprocessa->isEnabled() || J->btnprocessapasta->isEnabled());
      return true;
    });
    J = std::make_unique<TfrmPrincipal>(*C);
  }
  void TearDown() override {
    J.reset();
    C.reset();
  }

  testsupport::TempDir FDir;
  apptest::TBanco FBanco;
  std::unique_ptr<TComunicador> C;
  std::unique_ptr<TfrmPrincipal> J;
  std::vector<bool> FCiclos, FBotoesDurante;
};

TEST_F(JanelaTest, ComponentesLegendasETamanhos) {
  Montar();
  EXPECT_EQ(J->windowTitle(), QStringLiteral("Veltrim - Comunicador"));
  EXPECT_EQ(J->minimumSize(), QSize(446, 537));
  EXPECT_EQ(J->maximumSize(), QSize(446, 537));
  EXPECT_EQ(J->font().pixelSize(), 11);
  EXPECT_EQ(J->lblStatus->text(), QStringLiteral("Enviando Contingências em..."));
  EXPECT_EQ(J->lblStatus->font().pixelSize(), 24);
  EXPECT_EQ(J->lblStatus->alignment(), Qt::AlignCenter);
  EXPECT_EQ(J->btnprocessa->text(), QStringLiteral("Processar Contingências..."));
  EXPECT_EQ(J->btnprocessapasta->text(), QStringLiteral("Abrir Pasta e processar contingências"));
  EXPECT_EQ(J->btnprocessa->font().pixelSize(), 16);
  EXPECT_EQ(J->btnprocessapasta->font().pixelSize(), 16);
  EXPECT_TRUE(J->memolog->isReadOnly());
  EXPECT_FALSE(J->Image1->pixmap().isNull());
  EXPECT_TRUE(J->Image1->hasScaledContents());
  ASSERT_EQ(J->pm1->actions().size(), 1);
  EXPECT_EQ(J->pm1->actions()[0], J->S1);
  EXPECT_EQ(J->S1->text(), QStringLiteral("Sair"));
  EXPECT_EQ(J->trayicon->contextMenu(), J->pm1);
  EXPECT_TRUE(J->trayicon->isVisible());
  EXPECT_FALSE(J->isVisible());

  // Top to bottom: banner, status, memo filling the middle, the two buttons.
  J->resize(446, 537);
  J->layout()->activate();
  EXPECT_EQ(J->Image1->geometry(), QRect(0, 0, 446, 113));
  EXPECT_EQ(J->lblStatus->geometry(), QRect(0, 113, 446, 29));
  EXPECT_EQ(J->memolog->geometry(), QRect(0, 142, 446, 295));
  EXPECT_EQ(J->btnprocessa->geometry(), QRect(0, 437, 446, 50));
  EXPECT_EQ(J->btnprocessapasta->geometry(), QRect(0, 487, 446, 50));
}

TEST_F(JanelaTest, InicioEscondidoContagemEBotao) {
  Montar();
  J->SetBandejaDisponivel(true);
  J->FormCreate();
  EXPECT_FALSE(J->isVisible());  // only the tray icon shows
  EXPECT_EQ(FCiclos, std::vector<bool>{false});
  EXPECT_TRUE(J->memolog->toPlainText().contains(QStringLiteral(
      "\nCaixa: 1. Emitente: VELTRIM COMERCIO DE ALIMENTOS LTDA (CNPJ 12345678000195).")))
      << J->memolog->toPlainText().toStdString();

  C->tmr1Timer();
  EXPECT_EQ(J->lblStatus->text(), QStringLiteral("Enviando contingencia em...599"));

  J->btnprocessa->click();
  EXPECT_EQ(FCiclos.size(), 2u);
  EXPECT_EQ(FBotoesDurante, (std::vector<bool>{false, false}));
  EXPECT_TRUE(J->btnprocessa->isEnabled());
  EXPECT_TRUE(J->btnprocessapasta->isEnabled());
  EXPECT_EQ(J->lblStatus->text(), QStringLiteral("Processo iniciado."));
  C->tmr1Timer();
  EXPECT_EQ(J->lblStatus->text(), QStringLiteral("Enviando contingencia em...599"));
}

TEST_F(JanelaTest, FecharEscondeEDuploCliqueMostra) {
  Montar();
  J->SetBandejaDisponivel(true);
  J->FormCreate();
  J->trayiconDblClick();
  EXPECT_TRUE(J->isVisible());
  EXPECT_TRUE(J->close() == false);  // the close is refused ...
  EXPECT_FALSE(J->isVisible());      // ... and the window hidden
  EXPECT_TRUE(J->trayicon->isVisible());
  EXPECT_TRUE(C->TimerAtivo());  // the countdown goes on
  C->tmr1Timer();
  EXPECT_EQ(J->lblStatus->text(), QStringLiteral("Enviando contingencia em...599"));
  J->trayiconDblClick();
  EXPECT_TRUE(J->isVisible());
}

TEST_F(JanelaTest, SemBandejaAJanelaApareceEFecharMinimiza) {
  Montar();
  J->SetBandejaDisponivel(false);
  J->FormCreate();
  EXPECT_TRUE(J->isVisible());
  J->close();
  EXPECT_TRUE(J->isVisible());
  EXPECT_TRUE(J->windowState() & Qt::WindowMinimized);
}

TEST_F(JanelaTest, FalhaNoInicioMostraAJanelaComOMotivo) {
  Montar("DELETE FROM EMITENTE");
  J->SetBandejaDisponivel(true);
  ::testing::internal::CaptureStderr();
  J->FormCreate();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(J->isVisible());
  EXPECT_TRUE(J->memolog->toPlainText().contains(QStringLiteral(
      "Falha ao iniciar o comunicador: Não foi possível ler os dados do emitente: a tabela "
      "EMITENTE está vazia.")));
  EXPECT_TRUE(FCiclos.empty());
  EXPECT_FALSE(C->TimerAtivo());
}

TEST_F(JanelaTest, BotaoDaPastaUsaOSeletor) {
  Montar();
  J->SetBandejaDisponivel(true);
  J->FormCreate();
  testsupport::TempDir xmls;
  testsupport::WriteFile(xmls / "n1.xml", "<x/>");
  int perguntas = 0;
  J->SetEscolherPasta([&]() {
    ++perguntas;
    EXPECT_FALSE(C->TimerAtivo());  // stopped before the picker opens
    return QString::fromStdString(xmls.path().string());
  });
  J->btnprocessapasta->click();
  EXPECT_EQ(perguntas, 1);
  EXPECT_EQ(FCiclos, (std::vector<bool>{false, true}));
  EXPECT_EQ(C->ArquivosPasta().size(), 1);
}

TEST_F(JanelaTest, SairEncerra) {
  Montar();
  J->SetBandejaDisponivel(true);
  J->FormCreate();
  ASSERT_TRUE(C->TimerAtivo());
  J->S1->trigger();
  EXPECT_TRUE(C->Encerrando());
  EXPECT_FALSE(C->TimerAtivo());
}

}  // namespace
