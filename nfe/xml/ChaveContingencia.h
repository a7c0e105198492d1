// The 36-digit contingency key printed on the paper document of a note issued
// in contingency on security forms (FS / FS-DA).
#pragma once

#include <string>

class TNFe;

// State (2), form of issue (1), recipient document (14), total in cents (14),
// own ICMS and ICMS-ST present (1 + 1), day of issue (2) and a modulo-11
// check digit.
std::string GerarChaveContingencia(const TNFe &NFe);
