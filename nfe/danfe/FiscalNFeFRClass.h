// The data part of TFiscalNFeDANFEFR: the template that FastFile names (read
// and parsed once, again when FastFile or the file changes), the datasets
// each note fills, and the pages handed to the PDF writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nfe/danfe/EscritorPDF.h"

class TNFe;
class TFiscalNFeDANFEFR;

class TFiscalNFeFRClass {
public:
  explicit TFiscalNFeFRClass(TFiscalNFeDANFEFR &danfe);
  ~TFiscalNFeFRClass();
  TFiscalNFeFRClass(const TFiscalNFeFRClass &) = delete;
  TFiscalNFeFRClass &operator=(const TFiscalNFeFRClass &) = delete;

  // Makes the template of FastFile current; raises EFiscalNFeDANFEFR for a
  // blank FastFile, a template file that does not exist or cannot be read,
  // and a template with a syntax error.
  void CarregarModelo();

  // The current template filled from the datasets of `NFe` (HTML, UTF-8);
  // `qrCode` receives the text its ImgQrCode objects show.
  std::string PrepararHTML(const TNFe &NFe, std::string &qrCode);

  // Loads the template, then prepares `NFe` or, with none, every note of
  // the linked component's list (raises "Propriedade FiscalNFe não
  // assinalada." without one), replacing what was prepared before.  False
  // when nothing was prepared (an empty list).
  bool PrepararRelatorios(const TNFe *NFe);
  // The prepared pages as a PDF.
  std::string ExportarPDF() const;
  // The last prepared note (nullptr when none).
  const TNFe *UltimaNota() const { return FUltimaNota; }

  // The margins (millimetres) the current template asks for with
  // <meta name="margens" content="top right bottom left">; 2 each without.
  const danfe::TFolhaPDF &MargensDoModelo() const;

private:
  struct TModelo;

  TFiscalNFeDANFEFR &FDANFe;
  std::unique_ptr<TModelo> FModelo;
  std::vector<danfe::TPaginaPDF> FPaginas;
  const TNFe *FUltimaNota = nullptr;
};
