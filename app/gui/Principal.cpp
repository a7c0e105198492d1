/*
 * Builds the communicator's single window and its tray icon, and passes the operator's clicks on
 * to TComunicador. The constructor lays out the banner, status label, log memo and two buttons. It
 * connects the communicator's signals to those widgets: log lines go into the memo, status texts
 * into the label, and the cycle state enables or disables the buttons. FormCreate must run after
 * construction to start the communicator. closeEvent keeps the window alive until Encerrando()
 * reports shutdown, and S1Click is the way out.
 */
#include "app/gui/Principal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Comunicador.h"

namespace {

// The window's pixel geometry is fixed. 537 minus banner 113, status 29 and two 50-pixel buttons
// leaves 295 pixels for the memo, because the layout has zero margins and spacing.
constexpr int kLargura = 446, kAltura = 537;
constexpr int kAlturaBanner = 113, kAlturaStatus = 29, kAlturaBotao = 50;
// The memo only shows the recent past; the log file keeps the history.
constexpr int kMaximoLinhasMemo = 20000;

// Sizes are in pixels rather than points, so text keeps to the fixed pixel geometry of the window.
QFont Fonte(int pixels) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(pixels);
  return f;
}

// The banner picture is drawn rather than shipped as a file.
QPixmap Banner() {
  QPixmap p(kLargura, kAlturaBanner);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fundo(0, 0, kLargura, kAlturaBanner);
  fundo.setColorAt(0, QColor(0x0b, 0x3d, 0x6b));
  fundo.setColorAt(1, QColor(0x13, 0x8a, 0x8a));
  g.fillRect(p.rect(), fundo);
  g.setPen(QColor(255, 255, 255, 40));
  // The stripes start one banner height left of the picture, so the left edge is also covered.
  // Each line climbs one banner height across one banner height, a 45-degree slope, with stripes
  // 22 pixels apart.
  for (int x = -kAlturaBanner; x < kLargura; x += 22)
    g.drawLine(x, kAlturaBanner, x + kAlturaBanner, 0);
  g.setPen(Qt::white);
  QFont titulo = Fonte(34);
  titulo.setBold(true);
  g.setFont(titulo);
  g.drawText(QRect(20, 14, kLargura - 40, 48), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Veltrim"));
  g.setFont(Fonte(15));
  g.drawText(QRect(22, 62, kLargura - 44, 36), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Comunicador NFC-e  •  envio de contingências"));
  return p;
}

QIcon Icone() {
  QPixmap p(64, 64);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QPainterPath forma;
  forma.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  g.fillPath(forma, QColor(0x0b, 0x3d, 0x6b));
  g.setPen(Qt::white);
  QFont f = Fonte(40);
  f.setBold(true);
  g.setFont(f);
  g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("V"));
  return QIcon(p);
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(TComunicador &comunicador, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FComunicador(comunicador),
      FBandejaDisponivel(QSystemTrayIcon::isSystemTrayAvailable()) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QStringLiteral("Veltrim - Comunicador"));
  setWindowIcon(Icone());
  setFixedSize(kLargura, kAltura);
  setFont(Fonte(11));
  QPalette pal = palette();
  // The Window role takes the palette's Light colour. setAutoFillBackground below makes the widget
  // actually paint it.
  pal.setColor(QPalette::Window, pal.color(QPalette::Light));  // the button-highlight colour
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedHeight(kAlturaBanner);
  Image1->setScaledContents(true);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setPixmap(Banner());

  // The label starts with the communicator's current status. Later changes arrive through
  // StatusAlterado.
  lblStatus = new QLabel(FComunicador.Status(), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setFixedHeight(kAlturaStatus);
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setFont(Fonte(24));

  memolog = new QPlainTextEdit(this);
  memolog->setObjectName(QStringLiteral("memolog"));
  memolog->setReadOnly(true);
  // Once 20000 blocks are reached, the oldest lines are dropped from the memo as new ones are
  // appended.
  memolog->setMaximumBlockCount(kMaximoLinhasMemo);

  btnprocessa = new QPushButton(QStringLiteral("Processar Contingências..."), this);
  btnprocessa->setObjectName(QStringLiteral("btnprocessa"));
  btnprocessa->setFixedHeight(kAlturaBotao);
  btnprocessa->setFont(Fonte(16));

  btnprocessapasta = new QPushButton(QStringLiteral("Abrir Pasta e processar contingências"), this);
  btnprocessapasta->setObjectName(QStringLiteral("btnprocessapasta"));
  btnprocessapasta->setFixedHeight(kAlturaBotao);
  btnprocessapasta->setFont(Fonte(16));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Image1);
  layout->addWidget(lblStatus);
  layout->addWidget(memolog, 1);
  layout->addWidget(btnprocessa);
  layout->addWidget(btnprocessapasta);

  pm1 = new QMenu(this);
  pm1->setObjectName(QStringLiteral("pm1"));
  S1 = pm1->addAction(QStringLiteral("Sair"));
  S1->setObjectName(QStringLiteral("S1"));

  // The icon is created even when no tray is detected. The FalhaInicializacao handler then checks
  // isVisible() before showing a balloon.
  trayicon = new QSystemTrayIcon(Icone(), this);
  trayicon->setObjectName(QStringLiteral("trayicon"));
  trayicon->setToolTip(windowTitle());
  trayicon->setContextMenu(pm1);

  // The default picker opens at the filesystem root. SetEscolherPasta can replace it, and the
  // communicator receives the callable rather than a chosen path.
  FEscolherPasta = [this]() {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Selecione uma Pasta com os XML"),
                                             QDir::rootPath());
  };

  connect(btnprocessa, &QPushButton::clicked, this, &TfrmPrincipal::btnprocessaClick);
  connect(btnprocessapasta, &QPushButton::clicked, this, &TfrmPrincipal::btnprocessapastaClick);
  connect(S1, &QAction::triggered, this, &TfrmPrincipal::S1Click);
  connect(trayicon, &QSystemTrayIcon::activated, this, &TfrmPrincipal::trayiconActivated);

  connect(&FComunicador, &TComunicador::LinhaLog, memolog, &QPlainTextEdit::appendPlainText);
  connect(&FComunicador, &TComunicador::StatusAlterado, lblStatus, &QLabel::setText);
  // While a cycle runs its single pass of the event loop must not let the
  // operator start another one.
  connect(&FComunicador, &TComunicador::CicloAlterado, this, [this](bool emExecucao) {
    btnprocessa->setEnabled(!emExecucao);
    btnprocessapasta->setEnabled(!emExecucao);
  });
  // A start-up failure always brings the window up. The critical balloon is added only when the
  // tray icon is visible.
  connect(&FComunicador, &TComunicador::FalhaInicializacao, this, [this](const QString &msg) {
    show();
    if (trayicon->isVisible()) trayicon->showMessage(windowTitle(), msg, QSystemTrayIcon::Critical);
  });

  trayicon->show();
}

TfrmPrincipal::~TfrmPrincipal() = default;

// Without a tray the window is shown before start-up, so the operator can always reach it. The log
// line is attempted but may throw.
void TfrmPrincipal::FormCreate() {
  if (!FBandejaDisponivel) {
    show();
    try {
      FComunicador.Log(QStringLiteral(
          "Área de notificação não disponível: a janela fica visível e fechar apenas a minimiza."));
    } catch (const std::exception &) {
      // The start-up below reports an unwritable log itself.
    }
  }
  // Runs whether or not the tray exists. main defers FormCreate with a zero-delay timer so the
  // event loop is already turning.
  FComunicador.Iniciar();
}

void TfrmPrincipal::btnprocessaClick() {
  FComunicador.btnprocessaClick();
}

void TfrmPrincipal::btnprocessapastaClick() {
  FComunicador.btnprocessapastaClick(FEscolherPasta);
}

void TfrmPrincipal::trayiconActivated(QSystemTrayIcon::ActivationReason reason) {
  // Only a double click opens the window. The context menu on other clicks is handled by the tray
  // icon itself.
  if (reason == QSystemTrayIcon::DoubleClick) trayiconDblClick();
}

void TfrmPrincipal::trayiconDblClick() {
  // showNormal also restores a minimised window, which is the no-tray case of closeEvent.
  showNormal();
  raise();
  activateWindow();
}

// Encerrar comes first, so Encerrando() is already true if any close event follows during exit.
void TfrmPrincipal::S1Click() {
  FComunicador.Encerrar();
  // quit() would first ask the windows to close, and this one refuses.
  QCoreApplication::exit(0);
}

// A close is accepted only during shutdown. Otherwise it is ignored: with a tray the window hides,
// and without one it minimises so the taskbar still reaches it.
void TfrmPrincipal::closeEvent(QCloseEvent *event) {
  if (FComunicador.Encerrando()) {
    event->accept();
    return;
  }
  event->ignore();
  if (!FBandejaDisponivel) {
    showMinimized();
    return;
  }
  hide();
  trayicon->show();
}
