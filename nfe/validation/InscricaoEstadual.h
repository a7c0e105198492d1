// State registration (Inscrição Estadual) rules of the 27 states.
#pragma once

#include <string>
#include <string_view>

// Checks `ie` (already stripped of the ignored punctuation and upper-cased)
// against the rule of `uf` (a valid abbreviation).  Returns the failure
// message, empty when it passes.  With `ajustarTamanho` a short number is
// left-padded with zeros to the state's length (and `ie` is updated);
// `digitoCalculado` receives the check digit(s) computed.
std::string ConferirIEDaUF(std::string &ie, std::string_view uf, bool ajustarTamanho,
                           bool exibeDigitoCorreto, std::string &digitoCalculado);
