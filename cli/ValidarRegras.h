// `nfe validar --regras`: the authority's business rules on every note of
// the files given, as the component checks them before sending.
#pragma once

#include <string>
#include <vector>

#include "Command.h"

namespace cli {

// `args` are the subcommand's arguments (with --regras among them).  Prints
// each note's result on standard output; 1 when a note fails or a file
// cannot be read, 2 on a usage error.
int ValidarRegras(const Command &cmd, const std::vector<std::string> &args);

}  // namespace cli
