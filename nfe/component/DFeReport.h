// TFiscalDFeReport: the output settings every document report shares (PDF
// folder and name, printer, copies, logo, system text, margins, decimal
// places of quantities and unit prices) and the number formats of those
// decimal places.  Plain settings: the report engine lives in the
// generators that derive from it (DANFeReport.h and nfe/danfe).
//
//   danfe.SetPathPDF("/srv/pdv/pdf");             // folder: "/srv/pdv/pdf/"
//   danfe.SetPathPDF("/srv/pdv/pdf/cupom.pdf");   // folder + document name
//   danfe.PathPDF();                              // as the PDF will use it
//   danfe.CasasDecimais().SetqCom(3);
//   danfe.FormatarQuantidade(1.5);                // "1,500"
#pragma once

#include <string>
#include <string_view>

#include "nfe/model/Currency.h"
#include "nfe/model/Enums.h"

// Decimal places of quantities (qCom, 0..4) and unit prices (vUnCom, 0..10),
// or masks for them; values out of range are held at the nearest bound.
class TCasasDecimais {
public:
  TDetFormato Formato() const { return FFormato; }
  void SetFormato(TDetFormato v) { FFormato = v; }
  int qCom() const { return FqCom; }
  void SetqCom(int v);
  int vUnCom() const { return FvUnCom; }
  void SetvUnCom(int v);
  const std::string &MaskqCom() const { return FMaskqCom; }
  void SetMaskqCom(std::string v) { FMaskqCom = std::move(v); }
  const std::string &MaskvUnCom() const { return FMaskvUnCom; }
  void SetMaskvUnCom(std::string v) { FMaskvUnCom = std::move(v); }

private:
  TDetFormato FFormato = tdetInteger;
  int FqCom = 2;
  int FvUnCom = 2;
  std::string FMaskqCom = ",0.00";
  std::string FMaskvUnCom = ",0.00";
};

// Where and how the logo is drawn; handed to the template as it is.
struct TExpandeLogoMarcaConfig {
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  int Largura = 0;
  bool Dimensionar = false;
  bool Esticar = true;
};

// Page margins in millimetres; zero or less keeps the template's own.
struct TMargensReport {
  double Superior = 8;
  double Inferior = 8;
  double Esquerda = 6;
  double Direita = 5.1;
};

class TFiscalDFeReport {
public:
  static constexpr const char *SistemaPadrao = "Comunicador NFC-e";

  TFiscalDFeReport() = default;
  virtual ~TFiscalDFeReport() = default;
  TFiscalDFeReport(const TFiscalDFeReport &) = delete;
  TFiscalDFeReport &operator=(const TFiscalDFeReport &) = delete;

  // --- PDF file ----------------------------------------------------------------
  // The folder PDFs are written to: the stored folder, trimmed; when none is
  // stored, the executable's folder + "pdf/".  With UsaSeparadorPathPDF it
  // passes through PathPDFComSubpastas and ends with a separator.
  std::string PathPDF() const;
  // The value trimmed.  When its last part has an extension, that part is
  // the document name (NomeDocumento) and the rest the folder.  A folder is
  // stored with a trailing separator; an empty one leaves the stored folder
  // unchanged.  Nothing happens when the value equals the stored folder.
  void SetPathPDF(const std::string &valor);
  // Fixed name of every PDF ("" = the note's key + "-nfe.pdf").
  const std::string &NomeDocumento() const { return FNomeDocumento; }
  // The value trimmed; a folder part becomes the stored folder; a name
  // without extension gets ".pdf".  An empty name leaves the stored one.
  void SetNomeDocumento(const std::string &valor);
  // Full name of the last PDF written ("" when the last attempt wrote none).
  const std::string &ArquivoPDF() const { return FArquivoPDF; }
  bool UsaSeparadorPathPDF() const { return FUsaSeparadorPathPDF; }
  void SetUsaSeparadorPathPDF(bool v) { FUsaSeparadorPathPDF = v; }

  // --- content -----------------------------------------------------------------
  // Image file of the logo ("" = none).
  const std::string &Logo() const { return FLogo; }
  void SetLogo(std::string v) { FLogo = std::move(v); }
  const std::string &Sistema() const { return FSistema; }
  void SetSistema(std::string v) { FSistema = std::move(v); }
  const std::string &Usuario() const { return FUsuario; }
  void SetUsuario(std::string v) { FUsuario = std::move(v); }
  TMargensReport &Margens() { return FMargens; }
  const TMargensReport &Margens() const { return FMargens; }
  TCasasDecimais &CasasDecimais() { return FCasasDecimais; }
  const TCasasDecimais &CasasDecimais() const { return FCasasDecimais; }
  TExpandeLogoMarcaConfig &ExpandeLogoMarcaConfig() { return FExpandeLogoMarcaConfig; }
  const TExpandeLogoMarcaConfig &ExpandeLogoMarcaConfig() const { return FExpandeLogoMarcaConfig; }
  int EspessuraBorda() const { return FEspessuraBorda; }
  void SetEspessuraBorda(int v) { FEspessuraBorda = v; }

  // --- PDF options -------------------------------------------------------------
  bool IncorporarFontesPdf() const { return FIncorporarFontesPdf; }
  void SetIncorporarFontesPdf(bool v) { FIncorporarFontesPdf = v; }
  bool IncorporarBackgroundPdf() const { return FIncorporarBackgroundPdf; }
  void SetIncorporarBackgroundPdf(bool v) { FIncorporarBackgroundPdf = v; }
  bool OtimizaImpressaoPdf() const { return FOtimizaImpressaoPdf; }
  void SetOtimizaImpressaoPdf(bool v) { FOtimizaImpressaoPdf = v; }
  bool ThreadSafe() const { return FThreadSafe; }
  void SetThreadSafe(bool v) { FThreadSafe = v; }

  // --- printer (kept for the print operations; no printer path is built) -------
  int NumCopias() const { return FNumCopias; }
  void SetNumCopias(int v) { FNumCopias = v; }
  bool MostraSetup() const { return FMostraSetup; }
  void SetMostraSetup(bool v) { FMostraSetup = v; }
  bool MostraPreview() const { return FMostraPreview; }
  void SetMostraPreview(bool v) { FMostraPreview = v; }
  bool MostraStatus() const { return FMostraStatus; }
  void SetMostraStatus(bool v) { FMostraStatus = v; }
  const std::string &Impressora() const { return FImpressora; }
  void SetImpressora(std::string v) { FImpressora = std::move(v); }

  // --- number formats (decimal comma, thousands point) -------------------------
  // Without ForcarDecimais a whole number is written plainly ("3"); else by
  // MaskqCom (tdetMascara) or by "," + "0." + qCom zeros (tdetInteger; ",0"
  // when qCom is 0).
  virtual std::string FormatarQuantidade(double valor, bool ForcarDecimais = true) const;
  // Always by mask: MaskvUnCom, or built from vUnCom as above.
  virtual std::string FormatarValorUnitario(double valor) const;

protected:
  // Where subclasses add sub-folders (a date, the issuer...) to the PDF
  // folder when UsaSeparadorPathPDF is on; the base adds none.
  virtual std::string PathPDFComSubpastas(const std::string &pasta) const { return pasta; }
  void SetArquivoPDF(std::string v) { FArquivoPDF = std::move(v); }

private:
  std::string FPathPDF;
  std::string FNomeDocumento;
  std::string FArquivoPDF;
  bool FUsaSeparadorPathPDF = false;
  std::string FLogo;
  std::string FSistema = SistemaPadrao;
  std::string FUsuario;
  TMargensReport FMargens;
  TCasasDecimais FCasasDecimais;
  TExpandeLogoMarcaConfig FExpandeLogoMarcaConfig;
  int FEspessuraBorda = 1;
  bool FIncorporarFontesPdf = true;
  bool FIncorporarBackgroundPdf = true;
  bool FOtimizaImpressaoPdf = true;
  bool FThreadSafe = false;
  int FNumCopias = 1;
  bool FMostraSetup = false;
  bool FMostraPreview = true;
  bool FMostraStatus = true;
  std::string FImpressora;
};

// A number written by a format mask, with a decimal comma and a thousands
// point: '0' a digit always written, '#' a digit written when significant,
// '.' the decimal point, ',' (before the point) thousands groups; other
// characters before the first and after the last placeholder are copied.
// Rounds half away from zero ("0.00": 2.675 -> "2,68"; ",0.00": 1234.5 ->
// "1.234,50"; "0.##": 1.5 -> "1,5").
std::string FormatarComMascara(std::string_view mascara, double valor);
std::string FormatarComMascara(std::string_view mascara, Currency valor);
