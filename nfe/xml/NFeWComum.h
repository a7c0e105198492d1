// Small pieces shared by the parts of the NF-e writer (not a public header).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "nfe/model/Currency.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/Gerador.h"

namespace nfew {

inline constexpr std::string_view NamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view DSC_CUF = "Código do UF (Unidade da Federação)";

// At least one of the values is greater than zero.
inline bool AlgumPositivo(std::initializer_list<Currency> valores) {
  for (const Currency &v : valores)
    if (v > Currency()) return true;
  return false;
}

// A state registration as the layout takes it: "ISENTO" as it stands, any
// other text reduced to its digits.
inline std::string InscricaoEstadual(std::string_view IE) {
  return IE == "ISENTO" ? std::string(IE) : str::OnlyNumber(IE);
}

// Appends a text with the characters that would break the markup escaped.
// Used where the layout writes a value without the generator's text filter
// (protocol values, the xCampo attributes).
inline void AnexarEscapado(std::string &saida, std::string_view texto) {
  for (char c : texto) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '>':
        saida += "&gt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      default:
        saida += c;
    }
  }
}

// A percentage: four decimals (at most 7 characters) from layout 3.10, two
// (at most 5) before.
inline void wPercentual(TGerador &g, bool quatroDecimais, std::string_view ID, std::string_view TAG,
                        int ocorrencias, Currency valor, std::string_view Descricao) {
  if (quatroDecimais)
    g.wCampo(tcDe4, ID, TAG, 1, 7, ocorrencias, valor, Descricao);
  else
    g.wCampo(tcDe2, ID, TAG, 1, 5, ocorrencias, valor, Descricao);
}

}  // namespace nfew
