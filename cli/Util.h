// What several `nfe` subcommands share: their options, reading their input
// files and secrets, the time-zone option and loading notes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"

class TNotasFiscais;
class TTimeZoneConf;

namespace cli {

// What a subcommand accepts besides its arguments.
struct TOpcoes {
  // "--nome VALOR" or "--nome=VALOR" ("-o VALOR" for a one-letter name).
  std::vector<std::pair<std::string, std::optional<std::string> *>> ComValor{};
  std::vector<std::pair<std::string, bool *>> Marcas{};
  // Options refused with the reason given (secrets never come from the
  // command line, where other users could read them).
  std::vector<std::pair<std::string, std::string>> Recusadas{};
  // Whether a word with one leading dash ("-x") is an argument; otherwise it
  // is an unknown option.  "-" alone is always an argument.
  bool TracoSimplesEhArgumento = false;
};

// Splits `args` into the options of `opcoes` and the remaining arguments.
// Returns 0, or the exit code of the usage error it reported.
int LerOpcoes(const Command &cmd, const std::vector<std::string> &args, const TOpcoes &opcoes,
              std::vector<std::string> &argumentos);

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

// Loads every note of an XML file ("-" reads standard input) into `notas`;
// raises when the text holds none.
void CarregarNotas(TNotasFiscais &notas, const std::string &arquivo);

}  // namespace cli
