// The 44-character access key of an NF-e/NFC-e and its parts:
//
//   cUF(2) AAMM(4) CNPJ/CPF(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8) cDV(1)
//
// Since the alphanumeric CNPJ the issuer part may hold uppercase letters
// (positions 7 to 18); every other position stays numeric, and the check
// digit weighs a letter by its ASCII code minus 48.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nfe/model/DateTime.h"

// Decimal text of `Valor`, left-padded with '0' to `Largura` and cut to its
// first `Largura` characters when longer.
std::string InteiroComZeros(std::int64_t Valor, int Largura);

// Modulo-11 check digit with weights 2..9 from the right; 0 when the
// remainder is 0 or 1.  Digits weigh their value, uppercase letters their
// ASCII code minus 48, anything else 0.
int DigitoModulo11(std::string_view Digitos);

// cNF: -1 and 0 draw a new code, below -1 gives 0.  tpEmis is the integer
// value of the form-of-issue code.  The document is reduced to its digits
// (an alphanumeric CNPJ keeps its letters) and brought to 14 characters.
std::string ComporChaveAcesso(int cUF, std::string_view CNPJ, int serie, int modelo, int cNF,
                              int tpEmis, std::int64_t nNF, TDateTime dEmi);

// The key's characters that count: its digits, or the 44 characters of an
// alphanumeric-CNPJ key inside the text ("NFe" + key gives the key).
std::string ApenasNumerosChave(std::string_view Chave);

// Numeric code: 8 digits at positions 36-43 (6 at 38-43 for model 59).
int CodigoNumericoDaChave(std::string_view Chave);
// The 44th character as a number.
int DigitoDaChave(std::string_view Chave);
// 44 characters, check digit, state code, year-month and issuer document
// (CNPJ, or CPF for the series reserved to individuals) all valid.
bool ChaveDeAcessoValida(std::string_view Chave);

// Numeric codes the authority refuses: the note number and 20 fixed values.
bool CodigoNumericoProibido(std::int64_t codigo, std::int64_t nNF);
// Draws a code in 0..99999998 that is not forbidden for the note number.
int GerarCodigoNumerico(std::int64_t nNF);

// Test seams for the draw.  `sorteio` returns the next raw value (the
// forbidden ones are still redrawn); an empty function restores the random
// source.  SemearCodigoNumerico makes the random source repeatable.
void SetSorteioCodigoNumericoForTesting(std::function<std::int64_t()> sorteio);
void SemearCodigoNumerico(std::uint64_t semente);
