// The status codes (cStat) the simulator answers with and their wordings
// (xMotivo), as the authority's manual and technical notes print them.  A
// complement (the item, the parameter, the key of the note found) follows
// the wording where the official text shows one.
#pragma once

#include <string>
#include <string_view>

namespace sefazsim {

struct TStatus {
  int CStat = 0;
  std::string XMotivo;

  bool Ok() const { return CStat == 0; }
};

// The wording of `cStat`, followed by `complemento` when given.  A code this
// table does not know raises std::out_of_range: every answer is one of them.
TStatus Status(int cStat, std::string_view complemento = {});

// Authorised note protocols (100 and the late 150).
constexpr bool Autorizado(int cStat) {
  return cStat == 100 || cStat == 150;
}

}  // namespace sefazsim
