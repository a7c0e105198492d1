/*
 * Implements the shared report settings: clamping of decimal places, the PDF folder and document
 * name, and number formatting by mask. A number is first turned into decimal digit texts by
 * DecimalDe. For a double it uses 15 significant digits; for a Currency it uses the raw scaled
 * integer. LerMascara then parses the mask into prefix, suffix, digit counts and grouping, and
 * Formatar rounds, pads and groups the digits into text with a decimal comma and a thousands
 * point. FormatarQuantidade and FormatarValorUnitario choose between the stored mask and one built
 * from the decimal count.
 */
#include "nfe/component/DFeReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "nfe/component/Configuracoes.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/TabelaServicos.h"

namespace fs = std::filesystem;

void TCasasDecimais::SetqCom(int v) {
  // Out-of-range values are held at the bounds: 7 becomes 4, -1 becomes 0.
  FqCom = std::clamp(v, 0, 4);
}

void TCasasDecimais::SetvUnCom(int v) {
  FvUnCom = std::clamp(v, 0, 10);
}

// --- PDF file ------------------------------------------------------------------

std::string TFiscalDFeReport::PathPDF() const {
  std::string pasta = str::Trim(FPathPDF);
  // With nothing stored, the result is the executable's folder followed by "pdf".
  if (pasta.empty()) pasta = PastaComSeparador(PastaDoExecutavel().string()) + "pdf";
  pasta = PastaComSeparador(pasta);
  // The separator is added again because an override of PathPDFComSubpastas may return its folder
  // without one.
  if (FUsaSeparadorPathPDF) pasta = PastaComSeparador(PathPDFComSubpastas(pasta));
  return pasta;
}

void TFiscalDFeReport::SetPathPDF(const std::string &valor) {
  if (valor == FPathPDF) return;
  const fs::path caminho(str::Trim(valor));
  std::string pasta = caminho.string();
  std::string documento;
  // "/srv/pdv/pdf/cupom.pdf" splits into folder "/srv/pdv/pdf" and name "cupom.pdf";
  // "/srv/pdv/pdf" has no extension and is taken whole as the folder.
  if (caminho.has_filename() && caminho.filename().has_extension()) {
    documento = caminho.filename().string();
    pasta = caminho.parent_path().string();
  }
  // A bare name such as "cupom.pdf" has an empty parent, so the stored folder is kept.
  if (!pasta.empty()) FPathPDF = PastaComSeparador(pasta);
  if (!documento.empty()) SetNomeDocumento(documento);
}

void TFiscalDFeReport::SetNomeDocumento(const std::string &valor) {
  if (valor == FNomeDocumento) return;
  const fs::path caminho(str::Trim(valor));
  // The folder part is stored even when the name part turns out empty.
  if (caminho.has_parent_path()) FPathPDF = PastaComSeparador(caminho.parent_path().string());
  std::string nome = caminho.filename().string();
  if (nome.empty()) return;
  // "cupom" becomes "cupom.pdf".
  if (!caminho.filename().has_extension()) nome += ".pdf";
  FNomeDocumento = nome;
}

// --- number formats --------------------------------------------------------------

namespace {

std::string MascaraDeCasas(int casas) {
  // 0 (or less) gives ",0"; 3 gives ",0.000".
  return casas < 1 ? ",0" : ",0." + std::string(static_cast<std::size_t>(casas), '0');
}

// A non-negative decimal number as digit texts, and its sign.
struct TDecimal {
  bool Negativo = false;
  std::string Inteiro = "0";
  std::string Fracao;
};

// The 15 significant digits a double holds reliably, so that 2.675 formats
// as a person reads it rather than as its binary neighbour 2.67499999...
TDecimal DecimalDe(double valor) {
  TDecimal d;
  // Zero, NaN and infinities all give a positive "0" with no fraction.
  if (!std::isfinite(valor) || valor == 0) return d;
  d.Negativo = valor < 0;
  char texto[32];
  // One digit, a point, 14 digits and the exponent: 2.675 gives "2.67500000000000e+00", so digitos
  // is "267500000000000" and expoente is 0.
  std::snprintf(texto, sizeof texto, "%.14e", std::fabs(valor));
  const std::string s(texto);
  const std::size_t e = s.find('e');
  const std::string digitos = s.substr(0, 1) + s.substr(2, e - 2);
  const int expoente = std::atoi(s.c_str() + e + 1);
  // 1234.5 has exponent 3, so inteiros is 4, giving Inteiro "1234" and Fracao "50000000000"; 1e20
  // has 21 integer digits, more than the 15 held, so it is padded with six zeros.
  if (expoente >= 0) {
    const auto inteiros = static_cast<std::size_t>(expoente) + 1;
    if (inteiros >= digitos.size()) {
      d.Inteiro = digitos + std::string(inteiros - digitos.size(), '0');
    } else {
      d.Inteiro = digitos.substr(0, inteiros);
      d.Fracao = digitos.substr(inteiros);
    }
  } else {
    // 0.05 has exponent -2, so one zero goes before the digits: Fracao "05000…".
    d.Fracao = std::string(static_cast<std::size_t>(-expoente - 1), '0') + digitos;
  }
  return d;
}

TDecimal DecimalDe(Currency valor) {
  TDecimal d;
  std::int64_t bruto = valor.Raw();
  d.Negativo = bruto < 0;
  const std::uint64_t absoluto =
      bruto < 0 ? 0 - static_cast<std::uint64_t>(bruto) : static_cast<std::uint64_t>(bruto);
  const auto escala = static_cast<std::uint64_t>(Currency::Scale);
  d.Inteiro = std::to_string(absoluto / escala);
  // The remainder is padded on the left to four digits, e.g. 5 becomes "0005".
  d.Fracao = str::PadLeft(std::to_string(absoluto % escala), 4, '0');
  return d;
}

// Adds one unit to the last digit of `digitos` (which may grow by one).
void Incrementar(std::string &digitos) {
  // Carry from the right: "199" becomes "200"; "99" becomes "100" through the insert below.
  for (auto i = digitos.size(); i-- > 0;) {
    if (digitos[i] != '9') {
      ++digitos[i];
      return;
    }
    digitos[i] = '0';
  }
  digitos.insert(digitos.begin(), '1');
}

struct TMascara {
  std::string Prefixo, Sufixo;
  int MinInteiros = 0;
  int MinDecimais = 0;
  int MaxDecimais = 0;
  bool Milhares = false;
};

TMascara LerMascara(std::string_view texto) {
  // Only the first section of a "positive;negative;zero" mask is used.
  texto = texto.substr(0, texto.find(';'));
  TMascara m;
  if (texto.empty()) {
    // An empty mask writes at least one integer digit and up to 10 decimals, without grouping.
    m.MinInteiros = 1;
    m.MaxDecimais = 10;
    return m;
  }
  bool viuMarcador = false, ponto = false;
  std::string literais;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    // Quoted text is copied without its quotes; an unclosed quote takes the rest of the mask.
    if (c == '"' || c == '\'') {
      const std::size_t fim = texto.find(c, i + 1);
      literais += texto.substr(i + 1, fim == std::string_view::npos ? fim : fim - i - 1);
      i = fim == std::string_view::npos ? texto.size() : fim;
      continue;
    }
    if (c != '0' && c != '#' && c != '.' && c != ',') {
      literais += c;
      continue;
    }
    // Literals before the first placeholder become the prefix; those between placeholders are
    // cleared and dropped. For example, "R$ 0.00" has prefix "R$ ".
    if (!viuMarcador) m.Prefixo = literais;
    viuMarcador = true;
    literais.clear();
    if (c == '.') {
      ponto = true;
    } else if (c == ',') {
      // A comma after the point has no effect.
      if (!ponto) m.Milhares = true;
    } else if (!ponto) {
      // Only '0' before the point raises the minimum integer digits; '#' adds nothing.
      if (c == '0') ++m.MinInteiros;
    } else {
      ++m.MaxDecimais;
      // MinDecimais follows the last '0' after the point: "0.0#" gives min 1, max 2; "0.#0" gives
      // min 2.
      if (c == '0') m.MinDecimais = m.MaxDecimais;
    }
  }
  if (viuMarcador)
    m.Sufixo = literais;
  else
    m.Prefixo = literais;
  return m;
}

std::string Formatar(std::string_view mascara, TDecimal d) {
  const TMascara m = LerMascara(mascara);
  const auto maxDec = static_cast<std::size_t>(m.MaxDecimais);
  if (d.Fracao.size() > maxDec) {
    // Half away from zero, because the sign is kept apart: 2.675 with "0.00" checks the '5' after
    // "67", and "267" becomes "268".
    const bool sobe = d.Fracao[maxDec] >= '5';
    d.Fracao.resize(maxDec);
    if (sobe) {
      std::string todos = d.Inteiro + d.Fracao;
      Incrementar(todos);
      // With maxDec 0 the whole text is the integer: 9.6 with "0" gives "10".
      d.Inteiro = todos.substr(0, todos.size() - maxDec);
      d.Fracao = todos.substr(todos.size() - maxDec);
    }
  }
  // Zeros beyond the required decimals are dropped: 1.50 with "0.##" gives "1,5".
  while (d.Fracao.size() > static_cast<std::size_t>(m.MinDecimais) && d.Fracao.back() == '0')
    d.Fracao.pop_back();
  if (d.Fracao.size() < static_cast<std::size_t>(m.MinDecimais))
    d.Fracao.append(static_cast<std::size_t>(m.MinDecimais) - d.Fracao.size(), '0');
  // Leading zeros are removed, then padded back to MinInteiros, so zero with one required digit
  // prints "0".
  d.Inteiro.erase(0, std::min(d.Inteiro.find_first_not_of('0'), d.Inteiro.size()));
  if (d.Inteiro.size() < static_cast<std::size_t>(m.MinInteiros))
    d.Inteiro.insert(0, static_cast<std::size_t>(m.MinInteiros) - d.Inteiro.size(), '0');
  if (m.Milhares)
    for (auto i = d.Inteiro.size(); i > 3; i -= 3) d.Inteiro.insert(i - 3, 1, '.');

  // The inserted points are ignored, so -0.001 with "0.00" prints "0,00" without a minus sign.
  const bool zero = (d.Inteiro + d.Fracao).find_first_not_of("0.") == std::string::npos;
  std::string r = (d.Negativo && !zero) ? "-" : "";
  r += m.Prefixo + d.Inteiro;
  if (!d.Fracao.empty()) r += "," + d.Fracao;
  return r + m.Sufixo;
}

}  // namespace

std::string FormatarComMascara(std::string_view mascara, double valor) {
  return Formatar(mascara, DecimalDe(valor));
}

std::string FormatarComMascara(std::string_view mascara, Currency valor) {
  return Formatar(mascara, DecimalDe(valor));
}

std::string TFiscalDFeReport::FormatarQuantidade(double valor, bool ForcarDecimais) const {
  // A whole number prints without decimals unless ForcarDecimais is set: 3.0 gives "3".
  if (!ForcarDecimais && std::isfinite(valor) && valor == std::trunc(valor)) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.15g", valor);
    return texto;
  }
  // tdetMascara uses the stored mask; any other format builds one from qCom.
  if (FCasasDecimais.Formato() == tdetMascara)
    return FormatarComMascara(FCasasDecimais.MaskqCom(), valor);
  return FormatarComMascara(MascaraDeCasas(FCasasDecimais.qCom()), valor);
}

std::string TFiscalDFeReport::FormatarValorUnitario(double valor) const {
  if (FCasasDecimais.Formato() == tdetMascara)
    return FormatarComMascara(FCasasDecimais.MaskvUnCom(), valor);
  return FormatarComMascara(MascaraDeCasas(FCasasDecimais.vUnCom()), valor);
}
