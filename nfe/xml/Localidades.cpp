/*
 * Validity checks over fixed tables and check-digit rules. States are looked up in a table of code
 * and abbreviation pairs. Countries are looked up in a list first and then judged by a weighted
 * check digit. Municipalities pass a short list of exceptions, a range test and a state test, and
 * then an alternating 1-2 digit sum. Each function takes its value alone and keeps no state
 * between calls.
 */
#include "nfe/xml/Localidades.h"

#include <algorithm>
#include <array>

namespace {

// A state code with its abbreviation; two codes share "DF", so a lookup by abbreviation stops at
// the first one.
struct TUF {
  int Codigo;
  std::string_view Sigla;
};

// 90 is the national environment (it answers as DF); 91 belongs to no state.
constexpr TUF UFs[] = {
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
    {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
    {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
    {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}, {90, "DF"},
};

// The list is not sorted, so lookup is the linear std::find. The size must equal the number of
// entries: missing entries would be zero-filled, and PaisValido(0) would then return 1.
constexpr std::array<int, 240> Paises = {
    132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,  728,
    736,  779,  809,  817,  833,  850,  876,  884,  2291, 906,  973,  981,  1015, 1058, 1082, 1112,
    310,  1155, 1198, 1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589, 1600, 1635, 5118,
    7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961, 1988, 1953, 1996, 2321, 7838,
    2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 2534, 2550, 2593, 8702, 2674,
    2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 1504, 3379,
    3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654, 3727, 3697, 3751, 3794, 3832,
    3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421,
    4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855,
    4880, 4936, 930,  4995, 4901, 5053, 4944, 4952, 4979, 4985, 5010, 5070, 5088, 5177, 5215, 5258,
    5282, 5312, 5355, 5380, 5428, 5487, 5568, 5665, 5738, 5754, 5800, 5452, 5762, 5860, 5894, 5932,
    5991, 6033, 6114, 6076, 6238, 6254, 6289, 6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777,
    6904, 6912, 6971, 7102, 7153, 6955, 7005, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7544,
    7595, 7641, 7676, 7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230,
    8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907, 6653,
};

// Municipalities created after the check-digit rule whose codes break it;
// their first six digits belong to them alone.
constexpr int MunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836,
                                     3152131, 4305871, 5203939, 5203962};

}  // namespace

// The first entry with this code wins, so 90 also gives "DF"; a code not in the table, 91
// included, gives an empty string.
std::string SiglaDaUF(int cUF) {
  for (const auto &uf : UFs)
    if (uf.Codigo == cUF) return std::string(uf.Sigla);
  return {};
}

bool CodigoUFValido(int cUF) {
  return std::any_of(std::begin(UFs), std::end(UFs),
                     [&](const TUF &uf) { return uf.Codigo == cUF; });
}

bool UFValida(std::string_view UF) {
  // "EX" is accepted before the table; the comparison is exact, so "sp" is rejected.
  if (UF == "EX") return true;
  return std::any_of(std::begin(UFs), std::end(UFs), [&](const TUF &uf) { return uf.Sigla == UF; });
}

bool MunicipioValido(int cMun) {
  // This code would fail the state test below (99 is no state), so it is accepted before any other
  // test.
  if (cMun == 9999999) return true;
  // A code whose first six digits match an exception is valid only when it equals that exception,
  // whatever its check digit.
  for (int excecao : MunicipiosExcecao)
    if (cMun / 10 == excecao / 10) return cMun == excecao;
  if (cMun < 1000000 || cMun > 9999999) return false;
  if (!CodigoUFValido(cMun / 100000)) return false;
  // Digits three to six all zero are rejected, even when the check digit agrees.
  if ((cMun / 10) % 10000 == 0) return false;
  int digitos[7];
  for (int i = 6, v = cMun; i >= 0; --i, v /= 10) digitos[i] = v % 10;
  int soma = 0;
  // Weights alternate 1,2 over the first six digits, and a two-digit product counts as the sum of
  // its digits. For 3550308 the products are 3,10,5,0,3,0; 10 counts as 1, so the sum is 12, s is
  // 2 and dv is 8, which matches the last digit.
  for (int i = 0; i < 6; ++i) {
    const int produto = digitos[i] * (i % 2 == 0 ? 1 : 2);
    soma += produto >= 10 ? produto / 10 + produto % 10 : produto;
  }
  const int s = soma % 10;
  const int dv = s == 0 ? 0 : 10 - s;
  return digitos[6] == dv;
}

int PaisValido(int cPais) {
  // The table is consulted before the range test, so any listed code returns 1 without a digit
  // check.
  if (std::find(Paises.begin(), Paises.end(), cPais) != Paises.end()) return 1;
  if (cPais < 0 || cPais > 9999) return -1;
  const int d1 = cPais / 1000, d2 = cPais / 100 % 10, d3 = cPais / 10 % 10, d4 = cPais % 10;
  // Weights 4,3,2 on the first three digits, taken mod 11, and a remainder of 0 or 1 gives 0. For
  // 1058: 4+0+10=14, 14 mod 11 is 3 and dv is 8, which matches the last digit.
  const int r = (4 * d1 + 3 * d2 + 2 * d3) % 11;
  const int dv = r <= 1 ? 0 : 11 - r;
  return d4 == dv ? 0 : -1;
}

bool AnoMesValido(std::string_view AAMM) {
  if (AAMM.size() != 4) return false;
  for (char c : AAMM)
    if (c < '0' || c > '9') return false;
  // The first two digits are only required to be digits; "2413" and "2400" fail on the month.
  const int mes = (AAMM[2] - '0') * 10 + (AAMM[3] - '0');
  return mes >= 1 && mes <= 12;
}
