// The report engine of the DANFE: filled HTML pages laid out by
// QTextDocument and written by QPdfWriter, one PDF page per receipt, as wide
// as the paper roll and as tall as its content.
#pragma once

#include <string>
#include <vector>

namespace danfe {

// Name of the font family built into the program (resources/danfe/
// DANFeSans.ttf); the shipped template uses it.
inline constexpr const char *FamiliaFonte = "DANFe Sans";

struct TPaginaPDF {
  std::string Html;    // UTF-8
  std::string QRCode;  // the text of its ImgQrCode objects ("" = none drawn)
};

// Paper width and page margins, in millimetres.
struct TFolhaPDF {
  double Largura = 80;
  double Superior = 2, Direita = 2, Inferior = 2, Esquerda = 2;
};

// Document properties: author, creator and producer; title, subject and
// keywords.
struct TPropriedadesPDF {
  std::string Autor;
  std::string Titulo;
};

// The PDF of the pages, as bytes.  Needs a QGuiApplication; raises
// EFiscalNFeDANFEFR without one, or when the paper is narrower than its
// margins.
std::string EscreverPDF(const std::vector<TPaginaPDF> &paginas, const TFolhaPDF &folha,
                        const TPropriedadesPDF &propriedades);

// The modules of the QR code of `texto` (ISO/IEC 18004, level M, the text's
// UTF-8 bytes), row by row, true = dark; `lado` receives the width in
// modules.  Empty when the text cannot be encoded.
std::vector<bool> ModulosQRCode(const std::string &texto, int &lado);

}  // namespace danfe
