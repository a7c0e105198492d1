// Validation of a generated NFe against the official schema of layout 4.00
// (PL_009p), for the writer's tests.
#pragma once

#include <string>

namespace nfewteste {

// Empty when `xml` is a valid NFe element; otherwise the parser's or the
// validator's messages.  The schema is parsed once, by path.
std::string ValidarNFe(const std::string &xml);

}  // namespace nfewteste
