// This product's name and version, as it signs its work: the version comes
// from the build (the CMake project version).
#pragma once

#include <string>

// "0.1.0".
const char *VersaoProduto();
// What a note's verProc (the issuing process, 1 to 20 characters) says:
// "Comunicador 0.1.0".
std::string VerProcProduto();
