// TfrmPrincipal: the communicator's one window and its tray icon.  A thin
// shell: every decision is taken by TComunicador, the window shows its log
// lines and status texts and forwards the operator's clicks.
//
// Life: hidden at start (only the tray icon shows); closing hides it; a double
// click on the tray icon shows it; the tray menu's "Sair" ends the program.
// Where no tray exists (a desktop without a notification area) the window is
// shown at start and closing minimises it, or the operator could never reach
// it again.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TComunicador;

class TfrmPrincipal : public QWidget {
  Q_OBJECT
public:
  explicit TfrmPrincipal(TComunicador &comunicador, QWidget *parent = nullptr);
  ~TfrmPrincipal() override;

  // Start-up (runs the communicator's start-up and first cycle).  When it
  // fails the window is shown so that the operator reads why.
  void FormCreate();

  // Whether a notification area exists; detected, settable for tests.
  bool BandejaDisponivel() const { return FBandejaDisponivel; }
  void SetBandejaDisponivel(bool disponivel) { FBandejaDisponivel = disponivel; }
  // Folder picker of folder mode; replaceable for tests.
  void SetEscolherPasta(std::function<QString()> escolher) { FEscolherPasta = std::move(escolher); }

  QLabel *Image1 = nullptr;
  QLabel *lblStatus = nullptr;
  QPlainTextEdit *memolog = nullptr;
  QPushButton *btnprocessa = nullptr;
  QPushButton *btnprocessapasta = nullptr;
  QSystemTrayIcon *trayicon = nullptr;
  QMenu *pm1 = nullptr;
  QAction *S1 = nullptr;

public slots:
  void btnprocessaClick();
  void btnprocessapastaClick();
  void trayiconDblClick();
  void S1Click();

protected:
  void closeEvent(QCloseEvent *event) override;  // FormClose

private:
  void trayiconActivated(QSystemTrayIcon::ActivationReason reason);

  TComunicador &FComunicador;
  bool FBandejaDisponivel = false;
  std::function<QString()> FEscolherPasta;
};
