#include "nfe/danfe/EscritorPDF.h"

#include <qrencode.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "nfe/danfe/DatasetsDANFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/StrUtils.h"

// Defined in the source generated from resources/danfe/DANFeSans.ttf.
std::string_view RecursoEmbutido_DANFeSans();

namespace danfe {
namespace {

using QRcodePtr = TPonteiroC<QRcode, QRcode_free>;

constexpr int ObjetoQRCode = QTextFormat::UserObject + 1;
constexpr const char *PrefixoQRCode = "ImgQrCode";
// The light border every QR code needs around it, in modules (ISO/IEC 18004).
constexpr int ZonaDeSilencio = 4;

// Draws the QR code in place of the template's ImgQrCode images: one filled
// path of rectangles, one per run of dark modules, so that it is as sharp
// as the printer (or the screen) can make it and no seam shows between
// neighbouring modules.
class TDesenhoQRCode : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  std::vector<bool> Modulos;
  int Lado = 0;

  // The size the template gives the image (HTML pixels, 96 per inch), in
  // the units of the device the document is laid out for.
  QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &formato) override {
    const QTextImageFormat imagem = formato.toImageFormat();
    double largura = imagem.width() > 0 ? imagem.width() : 96;
    double altura = imagem.height() > 0 ? imagem.height() : largura;
    double escala = 1;
    if (QPaintDevice *dispositivo = doc->documentLayout()->paintDevice())
      escala = dispositivo->logicalDpiX() / 96.0;
    return QSizeF(largura, altura) * escala;
  }

  void drawObject(QPainter *pintor, const QRectF &area, QTextDocument *, int,
                  const QTextFormat &) override {
    if (Lado <= 0) return;
    // Whole device units (1/1200 inch) per module: the page then carries
    // short integers instead of long fractions, and every module has the
    // same size.
    const int total = Lado + 2 * ZonaDeSilencio;
    const double modulo = std::max(1.0, std::floor(std::min(area.width(), area.height()) / total));
    const double x0 =
        std::round(area.left() + (area.width() - modulo * total) / 2) + ZonaDeSilencio * modulo;
    const double y0 =
        std::round(area.top() + (area.height() - modulo * total) / 2) + ZonaDeSilencio * modulo;
    // Each run of dark modules of a row, taken down the rows below that
    // have the very same run: fewer rectangles, a smaller page.
    auto escuro = [this](int x, int y) {
      return Modulos[static_cast<std::size_t>(y) * static_cast<std::size_t>(Lado) +
                     static_cast<std::size_t>(x)];
    };
    auto fimDaCorrida = [&](int x, int y) {
      while (x < Lado && escuro(x, y)) ++x;
      return x;
    };
    auto mesmaCorrida = [&](int x, int fim, int y) {
      return (x == 0 || !escuro(x - 1, y)) && escuro(x, y) && fimDaCorrida(x, y) == fim;
    };
    std::vector<bool> usado(Modulos.size());
    std::vector<QRectF> retangulos;
    for (int y = 0; y < Lado; ++y) {
      for (int x = 0; x < Lado;) {
        if (!escuro(x, y)) {
          ++x;
          continue;
        }
        const int fim = fimDaCorrida(x, y);
        if (!usado[static_cast<std::size_t>(y * Lado + x)]) {
          int linhas = 1;
          while (y + linhas < Lado && mesmaCorrida(x, fim, y + linhas)) {
            usado[static_cast<std::size_t>((y + linhas) * Lado + x)] = true;
            ++linhas;
          }
          retangulos.emplace_back(x0 + x * modulo, y0 + y * modulo, (fim - x) * modulo,
                                  linhas * modulo);
        }
        x = fim;
      }
    }
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing, false);
    pintor->setPen(Qt::NoPen);
    pintor->setBrush(Qt::black);
    pintor->drawRects(retangulos.data(), static_cast<int>(retangulos.size()));
    pintor->restore();
  }
};

// The template's ImgQrCode images become QR code objects.
void TrocarImagensQRCode(QTextDocument &doc) {
  struct TTrecho {
    int Inicio, Fim;
    QTextCharFormat Formato;
  };
  std::vector<TTrecho> trechos;
  for (QTextBlock bloco = doc.begin(); bloco.isValid(); bloco = bloco.next()) {
    for (auto it = bloco.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragmento = it.fragment();
      QTextCharFormat formato = fragmento.charFormat();
      if (!formato.isImageFormat() ||
          !formato.toImageFormat().name().startsWith(QLatin1String(PrefixoQRCode)))
        continue;
      formato.setObjectType(ObjetoQRCode);
      trechos.push_back({fragmento.position(), fragmento.position() + fragmento.length(), formato});
    }
  }
  QTextCursor cursor(&doc);
  for (const TTrecho &t : trechos) {
    cursor.setPosition(t.Inicio);
    cursor.setPosition(t.Fim, QTextCursor::KeepAnchor);
    cursor.setCharFormat(t.Formato);
  }
}

// The built-in font, once for each application object (fonts added to the
// font database end with it).
void RegistrarFonte() {
  static const QCoreApplication *registrada = nullptr;
  if (registrada == QCoreApplication::instance()) return;
  const std::string_view dados = RecursoEmbutido_DANFeSans();
  QFontDatabase::addApplicationFontFromData(
      QByteArray::fromRawData(dados.data(), static_cast<qsizetype>(dados.size())));
  registrada = QCoreApplication::instance();
}

// Author, subject, keywords and producer have no setter in QPdfWriter: they
// go into the document's XMP metadata.
QByteArray MetadadosXmp(const TPropriedadesPDF &p) {
  const std::string autor = EscaparMarcacao(p.Autor, false);
  const std::string titulo = EscaparMarcacao(p.Titulo, false);
  const std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      titulo +
      "</rdf:li></rdf:Alt></dc:title>\n"
      "<dc:creator><rdf:Seq><rdf:li>" +
      autor +
      "</rdf:li></rdf:Seq></dc:creator>\n"
      "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      titulo +
      "</rdf:li></rdf:Alt></dc:description>\n"
      "<pdf:Keywords>" +
      titulo + "</pdf:Keywords>\n<pdf:Producer>" + autor + "</pdf:Producer>\n<xmp:CreatorTool>" +
      autor +
      "</xmp:CreatorTool>\n"
      "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return QByteArray::fromStdString(xmp);
}

QString Numero(double mm) {
  return QString::number(mm, 'g', 6);
}

}  // namespace

std::vector<bool> ModulosQRCode(const std::string &texto, int &lado) {
  lado = 0;
  if (texto.empty()) return {};
  QRcodePtr codigo(QRcode_encodeString(texto.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!codigo) return {};
  lado = codigo->width;
  std::vector<bool> modulos(static_cast<std::size_t>(lado) * static_cast<std::size_t>(lado));
  for (std::size_t i = 0; i < modulos.size(); ++i) modulos[i] = codigo->data[i] & 1;
  return modulos;
}

std::string EscreverPDF(const std::vector<TPaginaPDF> &paginas, const TFolhaPDF &folha,
                        const TPropriedadesPDF &propriedades) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    throw EFiscalNFeDANFEFR(
        "O DANFE em PDF precisa de uma aplicação gráfica Qt (QGuiApplication) no programa.");
  const double largura = folha.Largura - folha.Esquerda - folha.Direita;
  if (largura <= 0)
    throw EFiscalNFeDANFEFR(("A largura do papel do DANFE (" + Numero(folha.Largura) +
                             " mm) não comporta as margens esquerda e direita (" +
                             Numero(folha.Esquerda) + " e " + Numero(folha.Direita) + " mm).")
                                .toStdString());
  RegistrarFonte();

  QByteArray bytes;
  QBuffer saida(&bytes);
  saida.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&saida);
  pdf.setCreator(QString::fromStdString(propriedades.Autor));
  pdf.setTitle(QString::fromStdString(propriedades.Titulo));
  pdf.setDocumentXmpMetadata(MetadadosXmp(propriedades));
  const double unidadesPorMm = pdf.resolution() / 25.4;

  QFont fonte(QString::fromLatin1(FamiliaFonte));
  fonte.setPointSizeF(7);
  QTextOption opcoes;
  // A long word (an address, a code) breaks anywhere rather than running
  // off the paper.
  opcoes.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  TDesenhoQRCode qrCode;
  std::unique_ptr<QPainter> pintor;
  for (const TPaginaPDF &pagina : paginas) {
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.documentLayout()->registerHandler(ObjetoQRCode, &qrCode);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(fonte);
    doc.setDefaultTextOption(opcoes);
    doc.setHtml(QString::fromStdString(pagina.Html));
    if (pagina.Html.find(PrefixoQRCode) != std::string::npos) TrocarImagensQRCode(doc);
    qrCode.Modulos = ModulosQRCode(pagina.QRCode, qrCode.Lado);
    doc.setTextWidth(largura * unidadesPorMm);

    const double altura = doc.size().height() / unidadesPorMm + folha.Superior + folha.Inferior;
    const QPageLayout leiaute(
        QPageSize(QSizeF(folha.Largura, altura), QPageSize::Millimeter, QString(),
                  QPageSize::ExactMatch),
        QPageLayout::Portrait,
        QMarginsF(folha.Esquerda, folha.Superior, folha.Direita, folha.Inferior),
        QPageLayout::Millimeter, QMarginsF());
    pdf.setPageLayout(leiaute);
    if (!pintor)
      pintor = std::make_unique<QPainter>(&pdf);
    else
      pdf.newPage();
    doc.drawContents(pintor.get());
  }
  if (pintor) pintor->end();
  saida.close();
  return bytes.toStdString();
}

}  // namespace danfe

#include "EscritorPDF.moc"
