// TFiscalNFeDANFEFR: the NFC-e receipt (DANFE NFC-e) as a PDF file, laid out
// by a template that a shop can change without a rebuild.
//
// The template is HTML with Mustache tags (resources/danfe/DANFeNFCe.html
// is the one shipped), filled from the datasets of each note (Identificacao,
// Emitente, Destinatario, DadosProdutos, CalculoImposto, Pagamento,
// InformacoesAdicionais, Parametros ...; the template's own comment lists
// their fields), laid out by Qt's QTextDocument and written by QPdfWriter on
// a page as wide as the paper roll (LarguraBobina) and as tall as the
// receipt.  Every <img> whose src begins with "ImgQrCode" becomes the note's
// QR code, drawn as vectors so that it stays sharp at any size.  The text is
// selectable and its font embedded.
//
//   TFiscalNFe nfe;
//   TFiscalNFeDANFEFR danfe;
//   danfe.SetFiscalNFe(&nfe);
//   danfe.SetFastFile("/opt/pdv/Schemas/DANFeNFCe.html");
//   danfe.SetPathPDF("/srv/pdv/pdf");
//   nfe.NotasFiscais().LoadFromFile("nota-autorizada.xml");
//   nfe.NotasFiscais().ImprimirPDF();   // /srv/pdv/pdf/<chave>-nfe.pdf
//   danfe.ArquivoPDF();
//
// Writing a PDF needs a QGuiApplication (AplicacaoGrafica.h makes an
// offscreen one for programs without a display).  The generator is used from
// one thread at a time.  The first generator of a process tunes glibc's
// allocator to keep freed memory (up to 64 MiB) instead of returning it after
// every PDF (see the .cpp).
#pragma once

#include <memory>
#include <string>

#include "nfe/component/DANFeReport.h"
#include "nfe/model/FiscalException.h"

// Template path errors, a missing component, a template that cannot be read.
class EFiscalNFeDANFEFR : public EFiscalDFeException {
public:
  using EFiscalDFeException::EFiscalDFeException;
};

class TFiscalNFeFRClass;

class TFiscalNFeDANFEFR : public TFiscalNFeDANFEClass {
public:
  TFiscalNFeDANFEFR();
  ~TFiscalNFeDANFEFR() override;

  std::string ClassName() const override { return "TFiscalNFeDANFEFR"; }

  // The template: a text of one line ending in ".html", ".htm" or ".fr3"
  // (any case) names the template file; any other text is the template
  // itself.  A file is read again when it changes.
  const std::string &FastFile() const { return FFastFile; }
  void SetFastFile(std::string v) { FFastFile = std::move(v); }
  // Width of the paper roll in millimetres: 80, or 58 for narrow printers.
  double LarguraBobina() const { return FLarguraBobina; }
  void SetLarguraBobina(double mm) { FLarguraBobina = mm; }

  // The receipt of `NFe`, or of every note of the linked component's list
  // (one page each, in list order), written to PathPDF() + NomeDocumento (or
  // the last note's key + "-nfe.pdf"), whole or not at all; the folder is
  // created.  ArquivoPDF() := the file written, or "" when there was nothing
  // to print (an empty list).  Raises EFiscalNFeDANFEFR for a blank FastFile
  // ("Caminho do arquivo de impressão do DANFE não assinalado."), a template
  // file that does not exist ("Caminho do arquivo de impressão do DANFE
  // "<path>" inválido."), no note and no component ("Propriedade FiscalNFe
  // não assinalada.") and a template that cannot be read or filled; a file
  // that cannot be written raises EFiscalDFeException.
  void ImprimirDANFEPDF(const TNFe *NFe) override;

  // The data part: the template, the datasets and the report engine.
  TFiscalNFeFRClass &Dados() { return *FDados; }

private:
  std::string FFastFile;
  double FLarguraBobina = 80;
  std::unique_ptr<TFiscalNFeFRClass> FDados;
};
