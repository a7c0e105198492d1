/*
 * Formats the version attribute of infNFe and turns a vehicle's fuel code into its printed
 * description. Both functions fall back to a default instead of failing: the version to "2.00", an
 * unknown fuel code to the code text itself.
 */
#include "nfe/model/NFe.h"

#include <charconv>

#include "nfe/model/StrUtils.h"

std::string TInfNFe::VersaoStr() const {
  // A stored version of 0 or below keeps "2.00", matching Versao(); for example, FVersao 4 becomes
  // "4.00", giving versao="4.00".
  std::string versao = "2.00";
  if (FVersao > 0) {
    // to_chars ignores the process locale: a point, never a comma.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, FVersao, std::chars_format::fixed, 2);
    // If the fixed-notation text does not fit in the buffer, which can happen with a very large
    // value, the default "2.00" stays.
    if (r.ec == std::errc{}) versao.assign(buf, r.ptr);
  }
  return "versao=\"" + versao + "\"";
}

std::string TveicProd::CombDescricao() const {
  static constexpr const char *Descricoes[] = {"01 - ALCOOL",
                                               "02 - GASOLINA",
                                               "03 - DIESEL",
                                               "04 - GASOGENIO",
                                               "05 - GAS METANO",
                                               "06 - ELETRICO/FONTE INTERNA",
                                               "07 - ELETRICO/FONTE EXTERNA",
                                               "08 - GASOL/GAS NATURAL COMBUSTIVEL",
                                               "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
                                               "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
                                               "11 - VIDE/CAMPO/OBSERVACAO",
                                               "12 - ALCOOL/GAS NATURAL VEICULAR",
                                               "13 - GASOLINA/GAS NATURAL VEICULAR",
                                               "14 - DIESEL/GAS NATURAL VEICULAR",
                                               "15 - GAS NATURAL VEICULAR",
                                               "16 - ALCOOL/GASOLINA",
                                               "17 - GASOLINA/ALCOOL/GAS NATURAL",
                                               "18 - GASOLINA/ELETRICO"};
  // Text that is not a number gives 0, which falls outside the table, so tpComb is returned
  // unchanged.
  const int codigo = str::StrToIntDef(tpComb, 0);
  // Codes start at 1, so code 2 ("02") maps to Descricoes[1], "02 - GASOLINA", and the upper bound
  // follows the table's 18 entries.
  if (codigo >= 1 && codigo <= static_cast<int>(std::size(Descricoes)))
    return Descricoes[codigo - 1];
  return tpComb;
}
