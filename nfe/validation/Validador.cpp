/*
 * Checks Brazilian document numbers held in a TFiscalValidador. SetDocumento stores the raw text,
 * and Validar normalizes it into FDoctoValidado, sends it to one Validar method chosen by
 * TipoDocto, then reports any message through OnMsgErro and, with RaiseExcept, an exception. The
 * Validar methods write FMsgErro and FDigitoCalculado, and some replace FDoctoValidado with a
 * padded copy. Most check-digit work goes through the shared calculator FModulo, whose weights and
 * modulus each caller resets with CalculoPadrao and then adjusts, because the object keeps
 * whatever the previous check left in it. State registrations go to ConferirIEDaUF, and the
 * Conferir functions at the end wrap a throwaway validator that returns the message.
 */
#include "nfe/validation/Validador.h"

#include <utility>

#include "nfe/model/Enums.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/validation/InscricaoEstadual.h"

namespace {

bool EhDigito(char c) {
  return c >= '0' && c <= '9';
}
bool EhLetraMaiuscula(char c) {
  return c >= 'A' && c <= 'Z';
}
// Only ASCII a to z change; accented and other bytes pass through unchanged.
char Maiuscula(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Drops every leading and trailing byte at or below a space, control characters included; an
// all-blank input gives an empty string.
std::string Trim(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  while (n > i && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(i, n - i));
}

// Left-pads with '0' to `width`, then keeps the first `width` characters.
std::string AjustarComZeros(std::string_view s, std::size_t width) {
  std::string r;
  // For example ("123", 5) gives "00123" and ("1234567", 5) gives "12345".
  if (s.size() < width) r.assign(width - s.size(), '0');
  r.append(s);
  r.resize(width);
  return r;
}

// The GS1 prefixes that some member organisation holds (lowest, highest).
constexpr std::pair<int, int> PrefixosGTIN[] = {
    {0, 139},   {200, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440}, {450, 471},
    {474, 509}, {520, 521}, {528, 531}, {535, 535}, {539, 549}, {560, 560}, {569, 579}, {590, 590},
    {594, 594}, {599, 601}, {603, 604}, {608, 609}, {611, 611}, {613, 613}, {615, 616}, {618, 629},
    {640, 649}, {690, 709}, {729, 746}, {750, 750}, {754, 755}, {759, 771}, {773, 773}, {775, 775},
    {777, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 850}, {858, 860}, {865, 865}, {867, 880},
    {884, 885}, {888, 888}, {890, 890}, {893, 893}, {896, 896}, {899, 919}, {930, 951}, {955, 955},
    {958, 958}, {960, 969}, {977, 984}, {990, 999},
};

// The two check digits after `base`: the second one is computed over the base
// followed by the first.
std::string DoisDigitos(TFiscalCalcDigito &calc, std::string_view base) {
  // Leaves calc.Documento holding the base plus the first digit; DigitoFinal is always 0 to 9, so
  // adding it to '0' gives one digit character.
  calc.Documento = std::string(base);
  calc.Calcular();
  const char d1 = static_cast<char>('0' + calc.DigitoFinal);
  calc.Documento += d1;
  calc.Calcular();
  const char d2 = static_cast<char>('0' + calc.DigitoFinal);
  return std::string{d1, d2};
}

}  // namespace

std::string NomeTipoDocto(TFiscalValTipoDocto tipo) {
  switch (tipo) {
    case docCPF:
      return "CPF";
    case docCNPJ:
      return "CNPJ";
    case docUF:
      return "UF";
    case docInscEst:
      return "Inscrição Estadual";
    case docNumCheque:
      return "Número de Cheque";
    case docPIS:
      return "PIS";
    case docCEP:
      return "CEP";
    case docCartaoCredito:
      return "Número de Cartão";
    case docSuframa:
      return "SUFRAMA";
    case docGTIN:
      return "GTIN";
    case docRenavam:
      return "Renavam";
    case docEmail:
      return "E-Mail";
    case docCNH:
      return "Carteira Nacional de Habilitação";
    case docPrefixoGTIN:
      return "Prefixo do Código GTIN";
    case docCAEPF:
      return "CAEPF";
    case docPlacaMercosul:
      return "Placa";
    case docCNS:
      return "Número Cartão Nacional do SUS";
  }
  // Reached only for a value that no case names, giving an empty name in messages.
  return {};
}

// ---------------------------------------------------------------------------
// Calculator

void TFiscalCalcDigito::CalculoPadrao() {
  // Defaults are weights 2 up to 9 from the rightmost character, restarting at 2 after 9, a
  // modulo-11 digit and letters counted as 0. MultiplicadorAtual 0 lies outside any range starting
  // at 1 or more, so Calcular then starts at MultiplicadorInicial.
  MultiplicadorInicial = 2;
  MultiplicadorFinal = 9;
  MultiplicadorAtual = 0;
  FormulaDigito = frModulo11;
  LetrasPorCodigoASCII = false;
}

void TFiscalCalcDigito::Calcular() {
  // Direction follows the two bounds: Final above Initial steps the weight up, otherwise down, and
  // both wrap back to MultiplicadorInicial.
  const bool crescente = MultiplicadorFinal >= MultiplicadorInicial;
  const int menor = crescente ? MultiplicadorInicial : MultiplicadorFinal;
  const int maior = crescente ? MultiplicadorFinal : MultiplicadorInicial;
  // A MultiplicadorAtual inside the range sets the weight of the rightmost character; any other
  // value falls back to MultiplicadorInicial.
  int peso = (MultiplicadorAtual >= menor && MultiplicadorAtual <= maior) ? MultiplicadorAtual
                                                                          : MultiplicadorInicial;
  int soma = 0;
  for (auto it = Documento.rbegin(); it != Documento.rend(); ++it) {
    int valor = 0;
    // Characters that are neither digits nor counted letters add 0 but still use up a weight.
    if (EhDigito(*it))
      valor = *it - '0';
    else if (LetrasPorCodigoASCII && EhLetraMaiuscula(*it))
      valor = *it - 48;
    int produto = peso * valor;
    // Modulo 10 adds the two digits of a product over 9, so 8 × 2 = 16 counts as 7.
    if (FormulaDigito == frModulo10 && produto > 9) produto = produto / 10 + produto % 10;
    soma += produto;
    if (crescente) {
      if (++peso > MultiplicadorFinal) peso = MultiplicadorInicial;
    } else {
      // Descending weights wrap when they drop below MultiplicadorFinal: with 2 and 1 the sequence
      // is 2, 1, 2, 1 ...
      if (--peso < MultiplicadorFinal) peso = MultiplicadorInicial;
    }
  }
  SomaDigitos = soma;
  if (FormulaDigito == frModulo10) {
    ModuloFinal = soma % 10;
    DigitoFinal = ModuloFinal == 0 ? 0 : 10 - ModuloFinal;
  } else {
    ModuloFinal = soma % 11;
    // Every formula other than frModulo10 takes this branch; remainders 0 and 1 give 0, so a sum
    // of 100 (remainder 1) gives 0 and 101 (remainder 2) gives 9.
    DigitoFinal = ModuloFinal < 2 ? 0 : 11 - ModuloFinal;
  }
}

// ---------------------------------------------------------------------------
// Alphanumeric CNPJ helpers

bool FormatoCNPJAlfanumerico(std::string_view cnpj) {
  // Expects upper-case input: lower-case letters fail the shape, so callers normalize first.
  if (cnpj.size() != 14) return false;
  for (std::size_t i = 0; i < 12; ++i)
    if (!EhDigito(cnpj[i]) && !EhLetraMaiuscula(cnpj[i])) return false;
  return EhDigito(cnpj[12]) && EhDigito(cnpj[13]);
}

std::string DigitosVerificadoresCNPJ(std::string_view base) {
  // Returns an empty string for a base of the wrong length or with any character other than a
  // digit or capital letter.
  if (base.size() != 12) return {};
  for (char c : base)
    if (!EhDigito(c) && !EhLetraMaiuscula(c)) return {};
  TFiscalCalcDigito calc;
  calc.CalculoPadrao();
  // A local calculator leaves FModulo untouched; weights 2 to 9 from the right give
  // 5,4,3,2,9,8,7,6,5,4,3,2 over the twelve characters, and 6,5,4,3,2,9,...,2 once the first digit
  // is appended.
  calc.LetrasPorCodigoASCII = true;
  return DoisDigitos(calc, base);
}

// Keeps digits and capital letters in alfa but only digits in digitos; lower-case letters and
// punctuation are dropped from both.
std::string ApenasNumerosDocumento(std::string_view documento) {
  std::string digitos, alfa;
  bool temLetra = false;
  for (char c : documento) {
    if (EhDigito(c)) {
      digitos += c;
      alfa += c;
    } else if (EhLetraMaiuscula(c)) {
      alfa += c;
      temLetra = true;
    }
  }
  // Only a CNPJ whose check digits agree keeps its letters: a text such as
  // "CPF 529.982.247-25" has the shape too and must stay the CPF it was.
  if (temLetra && FormatoCNPJAlfanumerico(alfa) &&
      DigitosVerificadoresCNPJ(std::string_view(alfa).substr(0, 12)) ==
          std::string_view(alfa).substr(12))
    return alfa;
  // The digits alone, which may be an empty string.
  return digitos;
}

// ---------------------------------------------------------------------------
// Validator

TFiscalValidador::TFiscalValidador() {
  // Each check that uses FModulo re-applies CalculoPadrao before adjusting it.
  FModulo.CalculoPadrao();
}

std::string TFiscalValidador::Normalizar(std::string_view documento) const {
  // E-mail addresses are only trimmed: case is kept and IgnorarChar is not applied.
  if (TipoDocto == docEmail) return Trim(documento);
  std::string r;
  r.reserve(documento.size());
  for (char c : documento)
    if (IgnorarChar.find(c) == std::string::npos) r += Maiuscula(c);
  return Trim(r);
}

void TFiscalValidador::SetDocumento(std::string_view documento) {
  // Setting the same text again keeps the previous result and message; a new text resets the
  // message so MsgErro reports that Validar has not run.
  if (documento == FDocumento) return;
  FDocumento = std::string(documento);
  FMsgErro = "Função Validar não foi chamada";
  FDigitoCalculado.clear();
  FDoctoValidado = Normalizar(FDocumento);
}

bool TFiscalValidador::Validar() {
  FMsgErro.clear();
  // Normalizes again, so changes to TipoDocto or IgnorarChar made after SetDocumento take effect.
  FDoctoValidado = Normalizar(FDocumento);
  FDigitoCalculado.clear();

  if (FDoctoValidado.empty()) {
    // An empty document passes with no message and no callback when PermiteVazio is set.
    if (PermiteVazio) return true;
    FMsgErro = NomeTipoDocto(TipoDocto) + " não pode ser vazio.";
  }

  if (FMsgErro.empty()) {
    switch (TipoDocto) {
      case docCPF:
        ValidarCPF();
        break;
      case docCNPJ:
        ValidarCNPJ();
        break;
      case docUF:
        ValidarUF();
        break;
      case docInscEst:
        ValidarIE();
        break;
      case docGTIN:
        ValidarGTIN();
        break;
      case docPrefixoGTIN:
        ValidarPrefixoGTIN();
        break;
      case docPIS:
        ValidarPIS();
        break;
      case docCEP:
        ValidarCEP();
        break;
      case docCartaoCredito:
        ValidarCartaoCredito();
        break;
      case docRenavam:
        ValidarRenavam();
        break;
      case docEmail:
        ValidarEmail();
        break;
      case docCNH:
        ValidarCNH();
        break;
      case docCNS:
        ValidarCNS();
        break;
      case docPlacaMercosul:
        ValidarPlacaMercosul();
        break;
      case docNumCheque:
      case docSuframa:
      case docCAEPF:
        ValidarSemRegra();
        break;
      default:
        // An unknown type throws regardless of RaiseExcept.
        throw EFiscalDFeException("Tipo de documento informado inválido!");
    }
  }

  if (FMsgErro.empty()) return true;
  // The callback sees the message before any exception is raised.
  if (OnMsgErro) OnMsgErro(FMsgErro);
  if (RaiseExcept) throw EFiscalDFeException(FMsgErro);
  return false;
}

void TFiscalValidador::ConferirDigitoCalculado(std::string_view informado) {
  // Exact text comparison, so the informed digits must match in count as well as value.
  if (FDigitoCalculado == informado) return;
  FMsgErro = NomeTipoDocto(TipoDocto) + " inválido.";
  if (ExibeDigitoCorreto) FMsgErro += ".. Dígito calculado: " + FDigitoCalculado;
}

void TFiscalValidador::ConferirUltimoDigito(std::string_view documento) {
  // Needs a non-empty document; each caller checks the length first. The calculator sees all but
  // the last character, and the single computed digit is compared with that last one.
  FModulo.Documento = std::string(documento.substr(0, documento.size() - 1));
  FModulo.Calcular();
  FDigitoCalculado = std::to_string(FModulo.DigitoFinal);
  ConferirDigitoCalculado(documento.substr(documento.size() - 1));
}

void TFiscalValidador::ValidarCPF() {
  if (AjustarTamanho) FDoctoValidado = AjustarComZeros(FDoctoValidado, 11);
  const std::string &d = FDoctoValidado;
  if (d.size() != 11 || !str::IsAllDigits(d)) {
    FMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  static constexpr std::string_view Repetidos =
      "11111111111.22222222222.33333333333.44444444444.55555555555.66666666666.77777777777."
      "88888888888.99999999999.00000000000";
  // An 11-digit run can only match inside one segment between the dots, so this rejects exactly
  // the ten single-digit repetitions.
  if (Repetidos.find(d) != std::string_view::npos) {
    FMsgErro = "CPF inválido !";
    return;
  }
  FModulo.CalculoPadrao();
  // Weights 2 to 11 from the right give 10 down to 2 over the nine-digit base and 11 down to 2
  // once the first digit is appended; no base is long enough for them to wrap.
  FModulo.MultiplicadorFinal = 11;
  FDigitoCalculado = DoisDigitos(FModulo, std::string_view(d).substr(0, 9));
  ConferirDigitoCalculado(std::string_view(d).substr(9, 2));
}

void TFiscalValidador::ValidarCNPJ() {
  if (AjustarTamanho) FDoctoValidado = AjustarComZeros(FDoctoValidado, 14);
  const std::string &d = FDoctoValidado;
  // Letters are allowed in the first twelve places since the alphanumeric
  // CNPJ; the check digits stay numeric.
  if (!FormatoCNPJAlfanumerico(d)) {
    FMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // Only all zeros is rejected here; other repeated numbers go on to the digit check.
  if (d == "00000000000000") {
    FMsgErro = "CNPJ inválido.";
    return;
  }
  FModulo.CalculoPadrao();
  // Letters in the base count as their ASCII code minus 48 and digits keep their value, so an
  // all-numeric CNPJ gets the same digits as before letters were allowed.
  FModulo.LetrasPorCodigoASCII = true;
  FDigitoCalculado = DoisDigitos(FModulo, std::string_view(d).substr(0, 12));
  if (FDigitoCalculado != d.substr(12, 2)) {
    FMsgErro = "CNPJ inválido.";
    if (ExibeDigitoCorreto) FMsgErro += ".. Digito calculado: " + FDigitoCalculado;
  }
}

void TFiscalValidador::ValidarUF() {
  // The 27 states and "EX" (abroad).
  if (UFtoCUF(FDoctoValidado) < 0 && FDoctoValidado != "EX")
    FMsgErro = "UF inválido: " + FDoctoValidado;
}

void TFiscalValidador::ValidarIE() {
  // The state comes from Complemento, trimmed and upper-cased, and is checked by a separate docUF
  // validator so this object's message and digits stay untouched.
  std::string uf = Trim(Complemento);
  for (auto &c : uf) c = Maiuscula(c);
  if (uf.empty()) {
    FMsgErro = "Informe a UF no campo Complemento";
    return;
  }
  {
    TFiscalValidador v;
    v.TipoDocto = docUF;
    v.SetDocumento(uf);
    if (!v.Validar()) {
      FMsgErro = v.MsgErro();
      return;
    }
  }
  // ConferirIEDaUF may left-pad FDoctoValidado in place, accepts "ISENTO" outright and returns an
  // empty string on success, which Validar reads as a pass.
  FMsgErro =
      ConferirIEDaUF(FDoctoValidado, uf, AjustarTamanho, ExibeDigitoCorreto, FDigitoCalculado);
}

void TFiscalValidador::ValidarGTIN() {
  const std::string &d = FDoctoValidado;
  if (!str::IsAllDigits(d)) {
    FMsgErro = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  if (d.size() != 8 && d.size() != 12 && d.size() != 13 && d.size() != 14) {
    FMsgErro = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  // Padding the body (every digit but the check) to 13 handles all four lengths alike; weights
  // alternate 3, 1 from the right. For 96385074 the body 0000009638507 sums 7×3+0+5×3+8+3×3+6+9×3
  // = 86, so the digit is (10 − 6) % 10 = 4, the last digit.
  const std::string corpo = AjustarComZeros(d.substr(0, d.size() - 1), 13);
  int soma = 0, peso = 3;
  for (auto it = corpo.rbegin(); it != corpo.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == 3 ? 1 : 3;
  }
  // The outer % 10 turns a sum ending in 0 into digit 0 instead of 10.
  const int digito = (10 - soma % 10) % 10;
  FDigitoCalculado = std::to_string(digito);
  if (d.back() - '0' != digito) {
    FMsgErro = "Código GTIN inválido.";
    if (ExibeDigitoCorreto) FMsgErro += " Dígito calculado: " + FDigitoCalculado;
  }
}

void TFiscalValidador::ValidarPrefixoGTIN() {
  ValidarGTIN();
  if (!FMsgErro.empty()) return;
  // Works on the raw FDocumento, trimmed and padded to 14, not on the normalized text; any
  // non-digit makes the lambda return 0.
  std::string doc = Trim(FDocumento);
  if (doc.size() < 14) doc.insert(0, 14 - doc.size(), '0');
  auto numero = [](std::string_view s) {
    long long v = 0;
    for (char c : s) {
      if (!EhDigito(c)) return 0LL;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  // A non-zero first six means a long code whose prefix sits at positions 2 to 4: 7891234567895
  // pads to 07891234567895, giving 789. Zeros there mean an eight-digit code, prefix at positions
  // 7 to 9: 96385074 pads to 00000096385074, giving 963.
  const int prefixo = static_cast<int>(numero(doc.substr(0, 6)) != 0 ? numero(doc.substr(1, 3))
                                                                     : numero(doc.substr(6, 3)));
  // Ranges are inclusive at both ends; the first match accepts.
  for (const auto &[menor, maior] : PrefixosGTIN)
    if (prefixo >= menor && prefixo <= maior) return;
  FMsgErro = "Prefixo \"" + std::to_string(prefixo) + "\" do GTIN \"" + FDocumento +
             "\" informado inválido";
}

// Kinds this system never checks on its own road; the rules are the published
// ones of each registry.

void TFiscalValidador::ValidarPIS() {
  if (AjustarTamanho) FDoctoValidado = AjustarComZeros(FDoctoValidado, 11);
  const std::string &d = FDoctoValidado;
  if (d.size() != 11 || !str::IsAllDigits(d)) {
    FMsgErro = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  FModulo.CalculoPadrao();
  // Calcular only tests for frModulo10, so this takes the modulo-11 path: weights 2 to 9 from the
  // right give 3,2,9,8,7,6,5,4,3,2 over the first ten digits.
  FModulo.FormulaDigito = frModulo10PIS;
  ConferirUltimoDigito(d);
}

void TFiscalValidador::ValidarCEP() {
  if (AjustarTamanho) FDoctoValidado = AjustarComZeros(FDoctoValidado, 8);
  const std::string &d = FDoctoValidado;
  if (d.size() != 8 || !str::IsAllDigits(d)) {
    FMsgErro = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // Only the format and the all-zero code are checked; no check digit is computed.
  if (d == "00000000") FMsgErro = "CEP inválido.";
}

void TFiscalValidador::ValidarCartaoCredito() {
  const std::string &d = FDoctoValidado;
  if (d.size() < 13 || d.size() > 19 || !str::IsAllDigits(d)) {
    FMsgErro = "Número de Cartão deve ter de 13 a 19 dígitos. (Apenas números)";
    return;
  }
  // Luhn: weights 2, 1, 2, 1 ... from the right, products above 9 folded.
  FModulo.CalculoPadrao();
  // The range is 1 to 2, so MultiplicadorAtual 0 falls outside it and the rightmost body digit
  // starts at weight 2. For 4111111111111111 the body sums 7×2 + 7×1 + 4×2 = 29, giving 10 − 9 =
  // 1, the last digit.
  FModulo.MultiplicadorInicial = 2;
  FModulo.MultiplicadorFinal = 1;
  FModulo.FormulaDigito = frModulo10;
  ConferirUltimoDigito(d);
}

void TFiscalValidador::ValidarRenavam() {
  // Nine-digit numbers of the old series are the same number with two leading
  // zeros.
  if (AjustarTamanho || FDoctoValidado.size() == 9)
    FDoctoValidado = AjustarComZeros(FDoctoValidado, 11);
  const std::string &d = FDoctoValidado;
  if (d.size() != 11 || !str::IsAllDigits(d)) {
    FMsgErro = "Renavam deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Default weights over the first ten digits are 3,2,9,8,7,6,5,4,3,2 left to right, modulo 11
  // with remainders 0 and 1 giving 0.
  FModulo.CalculoPadrao();
  ConferirUltimoDigito(d);
}

void TFiscalValidador::ValidarEmail() {
  const std::string &e = FDoctoValidado;
  const auto arroba = e.find('@');
  bool ok =
      arroba != std::string::npos && arroba > 0 && e.find('@', arroba + 1) == std::string::npos;
  if (ok) {
    // Reached only with exactly one '@' that is not the first character.
    const std::string_view dominio = std::string_view(e).substr(arroba + 1);
    const auto ponto = dominio.find('.');
    // The npos test comes first, so an empty domain, as in "a@", fails before back() is read.
    ok = ponto != std::string_view::npos && ponto > 0 && dominio.back() != '.' &&
         dominio.find("..") == std::string_view::npos;
  }
  // Checked over the whole address, local part included.
  for (char c : e)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';') ok = false;
  if (!ok) FMsgErro = "E-Mail inválido: " + e;
}

void TFiscalValidador::ValidarCNH() {
  const std::string &d = FDoctoValidado;
  if (d.size() != 11 || !str::IsAllDigits(d)) {
    FMsgErro = "Carteira Nacional de Habilitação deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Numbers made of one repeated digit are rejected before any arithmetic.
  if (d.find_first_not_of(d[0]) == std::string::npos) {
    FMsgErro = "Carteira Nacional de Habilitação inválida.";
    return;
  }
  int soma = 0;
  // First digit uses weights 9 down to 1 over the first nine digits; a remainder of 10 becomes 0
  // and sets a discount of 2 for the second digit.
  for (int i = 0; i < 9; ++i) soma += (d[i] - '0') * (9 - i);
  int dv1 = soma % 11, desconto = 0;
  if (dv1 >= 10) {
    dv1 = 0;
    desconto = 2;
  }
  soma = 0;
  for (int i = 0; i < 9; ++i) soma += (d[i] - '0') * (1 + i);
  int dv2 = soma % 11;
  // Second digit uses weights 1 to 9; remainder 10 gives 0, otherwise the discount is taken off,
  // so remainder 1 with discount 2 gives −1, wrapped to 10 and then to 0.
  dv2 = dv2 >= 10 ? 0 : dv2 - desconto;
  if (dv2 < 0) dv2 += 11;
  if (dv2 >= 10) dv2 = 0;
  FDigitoCalculado = std::string{static_cast<char>('0' + dv1), static_cast<char>('0' + dv2)};
  if (FDigitoCalculado != d.substr(9, 2)) {
    FMsgErro = "Carteira Nacional de Habilitação inválida.";
    if (ExibeDigitoCorreto) FMsgErro += ".. Dígito calculado: " + FDigitoCalculado;
  }
}

void TFiscalValidador::ValidarCNS() {
  const std::string &d = FDoctoValidado;
  if (d.size() != 15 || !str::IsAllDigits(d)) {
    FMsgErro = "Número Cartão Nacional do SUS deve ter 15 dígitos. (Apenas números)";
    return;
  }
  auto somaPonderada = [&](std::size_t n) {
    int soma = 0;
    // Weights run from 15 downward, one per digit from the left.
    for (std::size_t i = 0; i < n; ++i) soma += (d[i] - '0') * static_cast<int>(15 - i);
    return soma;
  };
  bool ok;
  if (d[0] == '1' || d[0] == '2') {
    // Definitive cards: the last four digits follow from the first eleven.
    int soma = somaPonderada(11);
    // Cards starting with 1 or 2 are rebuilt from the first eleven digits, weights 15 to 5, and
    // compared whole. Remainder 1 gives 10; adding 2 makes the remainder 3, so that suffix is
    // always 0018. Remainder 0 gives 11, turned into 0 and suffix 0000.
    int dv = 11 - soma % 11;
    std::string esperado = d.substr(0, 11);
    if (dv == 11) dv = 0;
    if (dv == 10) {
      soma += 2;
      dv = 11 - soma % 11;
      esperado += "001" + std::to_string(dv);
    } else {
      esperado += "000" + std::to_string(dv);
    }
    ok = esperado == d;
  } else if (d[0] == '7' || d[0] == '8' || d[0] == '9') {
    // Cards starting with 7, 8 or 9 pass when the sum with weights 15 down to 1 over all fifteen
    // digits is a multiple of 11.
    ok = somaPonderada(15) % 11 == 0;
  } else {
    ok = false;
  }
  if (!ok) FMsgErro = "Número Cartão Nacional do SUS inválido.";
}

void TFiscalValidador::ValidarPlacaMercosul() {
  const std::string &p = FDoctoValidado;
  // Mercosul plates (ABC1D23) and the older national ones (ABC1234).
  bool ok = p.size() == 7;
  // Indexes 0 to 2 must be letters, index 4 a letter or digit, indexes 3, 5 and 6 digits, so both
  // ABC1D23 and ABC1234 pass; the loop stops at the first failure.
  for (std::size_t i = 0; ok && i < 7; ++i) {
    const char c = p[i];
    if (i < 3)
      ok = EhLetraMaiuscula(c);
    else if (i == 4)
      ok = EhLetraMaiuscula(c) || EhDigito(c);
    else
      ok = EhDigito(c);
  }
  if (!ok) FMsgErro = "Placa inválida: " + p;
}

// Always sets a message, so these kinds pass Validar only when empty with PermiteVazio set.
void TFiscalValidador::ValidarSemRegra() {
  // No published check-digit rule is applied for these kinds; saying so is
  // better than letting any text pass as checked.
  FMsgErro = "Validação de " + NomeTipoDocto(TipoDocto) + " não disponível.";
}

// ---------------------------------------------------------------------------
// One-shot checks

std::string ConferirDocumento(TFiscalValTipoDocto tipo, std::string_view documento,
                              std::string_view complemento) {
  TFiscalValidador v;
  // Failed checks raise no exception here, so the message comes back as the result; an unknown
  // type still throws from Validar. An empty document fails because PermiteVazio is false.
  v.RaiseExcept = false;
  v.PermiteVazio = false;
  v.TipoDocto = tipo;
  v.SetDocumento(documento);
  v.Complemento = std::string(complemento);
  // The boolean is not needed: MsgErro is empty exactly when the check passed.
  v.Validar();
  return v.MsgErro();
}

std::string ConferirCPF(std::string_view documento) {
  return ConferirDocumento(docCPF, documento);
}
std::string ConferirCNPJ(std::string_view documento) {
  return ConferirDocumento(docCNPJ, documento);
}
std::string ConferirGTIN(std::string_view documento) {
  return ConferirDocumento(docGTIN, documento);
}
std::string ConferirPrefixoGTIN(std::string_view documento) {
  return ConferirDocumento(docPrefixoGTIN, documento);
}
// The state abbreviation travels as the complemento that ValidarIE reads.
std::string ConferirInscEstadual(std::string_view IE, std::string_view UF) {
  return ConferirDocumento(docInscEst, IE, UF);
}

std::string ConferirCNPJouCPF(std::string_view documento) {
  // Letters count too: an alphanumeric CNPJ has fewer than 12 digits, and a
  // text with letters would fail the CPF check anyway.
  int n = 0;
  // Counts digits and letters of either case, skipping punctuation: for "123.456.789-09" n is 11,
  // so the CPF check runs, while fourteen characters go to the CNPJ check.
  for (char c : documento)
    if (EhDigito(c) || EhLetraMaiuscula(Maiuscula(c))) ++n;
  return n > 11 ? ConferirCNPJ(documento) : ConferirCPF(documento);
}
