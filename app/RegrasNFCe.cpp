#include "app/RegrasNFCe.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"

std::uint32_t TGeradorLCG::Proximo(std::uint32_t limite) {
  FEstado = FEstado * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(FEstado) * limite) >> 32);
}

int CodigoNumericoNFCe(int numero) {
  TGeradorLCG gerador(numero);
  std::uint32_t codigo = gerador.Proximo(99999999);
  while (CodigoNumericoProibido(codigo, numero)) codigo = gerador.Proximo(99999999);
  return static_cast<int>(codigo);
}

namespace {

// Exact decimals: a count of units of 10^-casas.
using Inteiro = __int128;

constexpr Inteiro Pot10(int n) {
  Inteiro r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Nearest integer to num / den (den > 0), ties to even.
Inteiro DividirMeioPar(Inteiro num, Inteiro den) {
  Inteiro q = num / den, r = num % den;
  const Inteiro dobro = 2 * (r < 0 ? -r : r);
  if (dobro > den || (dobro == den && q % 2 != 0)) q += r < 0 ? -1 : 1;
  return q;
}

// Money (four places) of an exact decimal, ties to even.
Currency ParaMoeda(Inteiro valor, int casas) {
  const Inteiro raw =
      casas <= 4 ? valor * Pot10(4 - casas) : DividirMeioPar(valor, Pot10(casas - 4));
  return Currency::FromRaw(static_cast<std::int64_t>(raw));
}

// ABNT NBR 5891 to two places of an exact decimal of at most ten places.
// With the value in hundredths, n its whole part and t the fraction: d, the
// next two digits, above 50 rounds up; at 50 an odd n rounds up, an even n
// only when the digits after them exceed the tolerance of 0.00001 (that is,
// t > 0.500001).
Currency ArredondarABNTExato(Inteiro valor, int casas) {
  constexpr int kCasas = 10;
  const bool negativo = valor < 0;
  const Inteiro x = (negativo ? -valor : valor) * Pot10(kCasas - casas);
  constexpr Inteiro centesimo = Pot10(kCasas - 2);
  Inteiro n = x / centesimo;
  const Inteiro t = x % centesimo;
  const Inteiro d = t / Pot10(kCasas - 4);
  bool sobe = d > 50;
  if (d == 50) sobe = n % 2 != 0 || (t * 10) % centesimo > Pot10(kCasas - 7);
  if (sobe) ++n;
  const Inteiro raw = n * 100;
  return Currency::FromRaw(static_cast<std::int64_t>(negativo ? -raw : raw));
}

// The decimal a double stands for (its shortest form), at ten places.
Inteiro DecimalDeDouble(double valor) {
  constexpr int kCasas = 10;
  if (!std::isfinite(valor)) return 0;
  std::array<char, 512> texto{};
  const auto fim =
      std::to_chars(texto.data(), texto.data() + texto.size(), valor, std::chars_format::fixed).ptr;
  Inteiro inteiro = 0;
  int casas = -1;
  bool negativo = false;
  for (const char *p = texto.data(); p != fim; ++p) {
    if (*p == '-') {
      negativo = true;
    } else if (*p == '.') {
      casas = 0;
    } else {
      inteiro = inteiro * 10 + (*p - '0');
      if (casas >= 0) ++casas;
    }
  }
  if (casas < 0) casas = 0;
  inteiro = casas <= kCasas ? inteiro * Pot10(kCasas - casas)
                            : DividirMeioPar(inteiro, Pot10(casas - kCasas));
  return negativo ? -inteiro : inteiro;
}

QString SemAcentos(const QString &texto) {
  QString r;
  for (QChar c : texto.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) r += c;
  return r;
}

}  // namespace

Currency Percentual(Currency base, Currency percentual) {
  return ParaMoeda(static_cast<Inteiro>(base.Raw()) * percentual.Raw(), 10);
}

Currency ValorProduto(double vUnCom, Currency qCom) {
  return ParaMoeda(DecimalDeDouble(vUnCom) * qCom.Raw(), 14);
}

Currency ArredondarABNT(Currency valor) {
  return ArredondarABNTExato(valor.Raw(), 4);
}

Currency ArredondarABNTPercentual(Currency base, Currency percentual) {
  return ArredondarABNTExato(static_cast<Inteiro>(base.Raw()) * percentual.Raw(), 10);
}

std::string CodigoBarrasNFCe(const QString &codBarra) {
  // A CHAR column comes back padded.
  const QString codigo = codBarra.trimmed();
  const bool soDigitos =
      std::all_of(codigo.begin(), codigo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (codigo.size() >= 13 && soDigitos && ConferirPrefixoGTIN(codigo.toStdString()).empty())
    return codigo.toStdString();
  return "SEM GTIN";
}

TpcnFormaPagamento FormaPagamentoNFCe(const QString &forma) {
  struct TForma {
    const char *Nome;
    TpcnFormaPagamento Tipo;
  };
  static const TForma formas[] = {
      {"Dinheiro", fpDinheiro},
      {"Cheque", fpCheque},
      {"Cartao Credito", fpCartaoCredito},
      {"Cartao Debito", fpCartaoDebito},
      {"Crediario", fpCreditoLoja},
      {"Convenio", fpOutro},
      {"TEF", fpOutro},
  };
  const QString nome = SemAcentos(forma);
  TpcnFormaPagamento tipo = fpDinheiro;
  for (const TForma &f : formas)
    if (nome == QLatin1String(f.Nome)) tipo = f.Tipo;
  return tipo;
}

TpcnCSTIcms CSTIcmsNFCe(const QString &cst, TpcnCSTIcms atual) {
  struct TCST {
    const char *Codigo;
    TpcnCSTIcms Tipo;
  };
  static const TCST csts[] = {{"000", cst00}, {"010", cst10}, {"020", cst20}, {"030", cst30},
                              {"040", cst40}, {"050", cst50}, {"060", cst60}, {"070", cst70},
                              {"080", cst80}, {"090", cst90}};
  for (const TCST &c : csts)
    if (cst == QLatin1String(c.Codigo)) return c.Tipo;
  return atual;
}

TpcnCSOSNIcms CSOSNNFCe(const QString &csosn) {
  static const TpcnCSOSNIcms tipos[] = {csosn101, csosn102, csosn103, csosn201, csosn202,
                                        csosn203, csosn300, csosn400, csosn500, csosn900};
  for (TpcnCSOSNIcms tipo : tipos)
    if (csosn == QString::fromStdString(EnumToStr(tipo))) return tipo;
  return csosn102;
}

TpcnCRT CRTNFCe(int crt) {
  if (crt == 1) return crtSimplesNacional;
  if (crt == 2) return crtSimplesExcessoReceita;
  return crtRegimeNormal;
}

std::string InformacaoComplementarNFCe(const QString &uf, TpcnCRT crt) {
  if (uf != QLatin1String("RJ") || crt != crtRegimeNormal) return "";
  return "PROCON RJ: TEL 151 (Av. Rio Branco 25, 5o Andar, Centro). ALERJ: TEL 0800-0220008 "
         "(Rua 1o de Marco s/n, Praca XV).";
}

TCasasDecimaisDANFE CasasDecimaisDANFE(int confereCasaDecimal) {
  TCasasDecimaisDANFE casas;
  if (confereCasaDecimal != 0) {
    casas.Formato = tdetMascara;
    casas.MaskqCom = casas.MaskvUnCom = "###,###,###,##0.000";
    casas.qCom = casas.vUnCom = 3;
  }
  return casas;
}
