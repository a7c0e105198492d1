// Offline checks of the numbers a fiscal document carries: CPF, CNPJ (numeric
// and alphanumeric), state registration (IE) per state, GTIN and its GS1
// prefix.
//
// Every check answers with a message: empty when the number passed, otherwise
// the Portuguese text the operator reads (the XML writer quotes it in its
// alerts, the business rules only test it for emptiness).
#pragma once

#include <functional>
#include <string>
#include <string_view>

enum TFiscalValTipoDocto : int {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN,
  docCAEPF,
  docPlacaMercosul,
  docCNS
};

// Name of a kind of document as the "empty" message quotes it ("CPF",
// "Inscrição Estadual", ...); empty for a value outside the enumeration.
std::string NomeTipoDocto(TFiscalValTipoDocto tipo);

enum TFiscalCalcDigFormula : int { frModulo11, frModulo10PIS, frModulo10 };

// Weighted check-digit calculator.  Weights run from the rightmost character
// leftwards, from MultiplicadorInicial to MultiplicadorFinal and over again.
class TFiscalCalcDigito {
public:
  std::string Documento;
  int MultiplicadorInicial = 2;
  int MultiplicadorFinal = 9;
  int MultiplicadorAtual = 0;
  TFiscalCalcDigFormula FormulaDigito = frModulo11;
  // Off: a character that is not a digit weighs 0.  On: an uppercase letter is
  // worth its ASCII code minus 48 (A = 17, B = 18 ...), the rule of the
  // alphanumeric CNPJ; digits are worth the same either way.
  bool LetrasPorCodigoASCII = false;

  int SomaDigitos = 0;
  int ModuloFinal = 0;
  int DigitoFinal = 0;

  // Weights 2 to 9, modulo 11, letters weigh 0.
  void CalculoPadrao();
  void Calcular();
};

class TFiscalValidador {
public:
  TFiscalValidador();

  TFiscalValTipoDocto TipoDocto = docCPF;
  // Extra input; the state abbreviation for docInscEst.
  std::string Complemento;
  std::string IgnorarChar = "./-";
  bool AjustarTamanho = false;
  bool PermiteVazio = false;
  bool RaiseExcept = false;
  bool ExibeDigitoCorreto = false;
  std::function<void(const std::string &Mensagem)> OnMsgErro;

  const std::string &Documento() const { return FDocumento; }
  // A different value resets the last result until Validar runs again.
  void SetDocumento(std::string_view documento);

  const std::string &MsgErro() const { return FMsgErro; }
  const std::string &DoctoValidado() const { return FDoctoValidado; }
  const std::string &DigitoCalculado() const { return FDigitoCalculado; }
  TFiscalCalcDigito &Modulo() { return FModulo; }

  // Runs the check of TipoDocto.  False (or EFiscalDFeException with
  // RaiseExcept) when it fails; MsgErro tells why.
  bool Validar();

private:
  std::string Normalizar(std::string_view documento) const;
  // FMsgErro := "<kind> inválido." (with the digit computed when
  // ExibeDigitoCorreto) unless FDigitoCalculado equals `informado`.
  void ConferirDigitoCalculado(std::string_view informado);
  // The last character of `documento` against the digit FModulo computes
  // over the ones before it.
  void ConferirUltimoDigito(std::string_view documento);
  void ValidarCPF();
  void ValidarCNPJ();
  void ValidarUF();
  void ValidarIE();
  void ValidarGTIN();
  void ValidarPrefixoGTIN();
  void ValidarPIS();
  void ValidarCEP();
  void ValidarCartaoCredito();
  void ValidarRenavam();
  void ValidarEmail();
  void ValidarCNH();
  void ValidarCNS();
  void ValidarPlacaMercosul();
  void ValidarSemRegra();

  std::string FDocumento;
  std::string FMsgErro;
  std::string FDoctoValidado;
  std::string FDigitoCalculado;
  TFiscalCalcDigito FModulo;
};

// One-shot checks: empty text when the number passed, else the reason.
// None of them raises.
std::string ConferirDocumento(TFiscalValTipoDocto tipo, std::string_view documento,
                              std::string_view complemento = {});
std::string ConferirCPF(std::string_view documento);
std::string ConferirCNPJ(std::string_view documento);
std::string ConferirGTIN(std::string_view documento);
std::string ConferirPrefixoGTIN(std::string_view documento);
std::string ConferirInscEstadual(std::string_view IE, std::string_view UF);
// More than 11 characters that can belong to a CNPJ (digits, and letters for
// the alphanumeric CNPJ) -> CNPJ check, otherwise CPF check; the text is
// passed on as given.
std::string ConferirCNPJouCPF(std::string_view documento);

// Alphanumeric CNPJ: 12 characters 0-9/A-Z followed by 2 numeric check digits.
// True for the shape alone (a numeric CNPJ has it too).
bool FormatoCNPJAlfanumerico(std::string_view cnpj);
// The two check digits of a 12-character CNPJ base (numeric or alphanumeric,
// uppercase); empty when the base has another shape.
std::string DigitosVerificadoresCNPJ(std::string_view base);

// The characters of a document number that count: its digits, or, when the
// number is written as an alphanumeric CNPJ (its digits and uppercase letters
// make exactly 12 characters of 0-9/A-Z, at least one a letter, plus the 2
// check digits that agree with them), those 14 characters.  "12.ABC.345/01DE-35" ->
// "12ABC34501DE35", "123.456.789-09" -> "12345678909".
std::string ApenasNumerosDocumento(std::string_view documento);
