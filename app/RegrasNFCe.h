// The rules by which a sale of the POS database becomes an NFC-e, apart from
// the database itself: the numeric code drawn from the note number, the
// money arithmetic (exact, on Currency), and the readings of the POS's codes
// (payment names, ICMS situations, barcodes, the DANFE's decimal places).
//
// Money arithmetic.  Every product and quotient is computed exactly and
// rounded once, when it is stored: to the four places of money, ties to even
// (Percentual, ValorProduto), or to two places by ArredondarABNT.  No value
// passes through binary floating point, so a total never drifts by a cent.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "nfe/model/Currency.h"
#include "nfe/model/Enums.h"

// The POS's pseudo-random generator: a 32-bit linear congruential generator.
// Seeding stores the seed as the state; each draw below N replaces the state
// by state × 134775813 + 1 (mod 2^32) and returns the upper 32 bits of the
// 64-bit product of the new state and N.
class TGeradorLCG {
public:
  explicit TGeradorLCG(std::int32_t semente) : FEstado(static_cast<std::uint32_t>(semente)) {}
  std::uint32_t Proximo(std::uint32_t limite);

private:
  std::uint32_t FEstado;
};

// cNF of the note numbered `numero`: the first number below 99,999,999 the
// generator seeded with `numero` draws that the authority accepts (not 0,
// not the note number, not one of its sequences), so the same number always
// gives the same code: the assembly, the repair and the key correction of a
// consultation all rely on drawing it again.
int CodigoNumericoNFCe(int numero);

// base × percentual / 100, rounded once to four places, ties to even.
Currency Percentual(Currency base, Currency percentual);
// vUnCom × qCom, rounded once to four places, ties to even.  The unit value
// is taken as the decimal the layout writes (its shortest form, at most ten
// places), not as its binary approximation.
Currency ValorProduto(double vUnCom, Currency qCom);

// Rounding to two places by ABNT NBR 5891, as the POS does it: the digits
// after the second place decide; below half rounds down, above half up, and
// an exact half (within 0.00001 of a hundredth) goes to the even neighbour.
Currency ArredondarABNT(Currency valor);
// ArredondarABNT of base × percentual / 100 taken exactly (no rounding to
// four places first, which could turn 0.12501 into a half).
Currency ArredondarABNTPercentual(Currency base, Currency percentual);

// cEAN / cEANTrib for the POS's barcode (blanks around it dropped): the
// barcode when it has 13 or more characters and is a valid GTIN (digits
// only, check digit, GS1 prefix), otherwise "SEM GTIN".  An invalid GTIN would make the authority
// reject the whole note.
std::string CodigoBarrasNFCe(const QString &codBarra);

// tPag of a payment name of cupom_forma: "Dinheiro", "Cheque", "Cartao
// Credito", "Cartao Debito", "Crediario", "Convenio" and "TEF", compared with
// letter case but without accents ("Cartão Crédito" is the credit card).
// Any other name is cash, the starting value of a payment.
TpcnFormaPagamento FormaPagamentoNFCe(const QString &forma);

// ICMS situation of a POS code of three digits (origin + situation: "060"),
// compared exactly; any other text (also "60") keeps `atual`.
TpcnCSTIcms CSTIcmsNFCe(const QString &cst, TpcnCSTIcms atual);
// CSOSN of a POS code ("101" ... "900"); any other text gives 102.
TpcnCSOSNIcms CSOSNNFCe(const QString &csosn);
// EMITENTE.CRT: 1 Simples Nacional, 2 Simples with excess revenue, anything
// else the normal regime.
TpcnCRT CRTNFCe(int crt);

// infCpl of a note: the consumer-protection text for a normal-regime issuer
// in Rio de Janeiro, else empty.
std::string InformacaoComplementarNFCe(const QString &uf, TpcnCRT crt);

// How the DANFE shows quantity and unit price.
struct TCasasDecimaisDANFE {
  TDetFormato Formato = tdetInteger;
  std::string MaskqCom = "###,###,###,##0.00";
  std::string MaskvUnCom = "###,###,###,##0.00";
  int qCom = 2;
  int vUnCom = 2;
};

// PARAMETROS.CONFERE_CASA_DECIMAL of the cash register: non-zero gives three
// places through a mask, zero two places.
TCasasDecimaisDANFE CasasDecimaisDANFE(int confereCasaDecimal);
