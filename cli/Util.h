// What several `nfe` subcommands share: reading their input files and secrets,
// and the time-zone option.
#pragma once

#include <string>

class TTimeZoneConf;

namespace cli {

// The whole file as bytes; "-" reads standard input.
std::string LerArquivo(const std::string &caminho);

// The first line of a secret's text (password, CSC), without its CR; the rest
// of the text is wiped from memory.
std::string PrimeiraLinha(std::string texto);

// A secret kept in a file (first line); "-" reads standard input.  Secrets
// never come from the command line, where other users could read them.
std::string LerSegredoDeArquivo(const std::string &caminho);

// --fuso: "sistema", "uf" (by the note's state) or a fixed offset such as
// -03:00; false with the reason in `erro` otherwise.
bool AplicarFuso(TTimeZoneConf &conf, const std::string &valor, std::string &erro);

}  // namespace cli
