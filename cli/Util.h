// What several `nfe` subcommands share: their options, reading their input
// files and secrets, the time-zone option and loading notes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"

class TFiscalNFe;
class TNFe;
class TNotasFiscais;
class TTimeZoneConf;
namespace ssl {
class TSegredo;
}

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

// The whole file as bytes; "-" reads standard input.  Whatever the input is
// (file, pipe, device), no more than the note reader's limit is read.
std::string LerArquivo(const std::string &caminho);

// The first line of a secret's text (password, CSC), without its CR; the rest
// of the text is wiped from memory.
std::string PrimeiraLinha(std::string texto);

// A secret kept in a file (first line); "-" reads standard input.  Secrets
// never come from the command line, where other users could read them.
std::string LerSegredoDeArquivo(const std::string &caminho);

// The certificate's password: the first line of `arquivo` when given ("-"
// reads standard input), otherwise asked on the terminal without echo.  The
// echo comes back on every way out (an error, an exception, Ctrl-C or
// another signal that ends the process) and every buffer that held the
// password is wiped.  Without a terminal raises, saying to use
// --senha-arquivo.
void LerSenhaCertificado(const std::optional<std::string> &arquivo, ssl::TSegredo &senha);

// --fuso: "sistema", "uf" (by the note's state) or a fixed offset such as
// -03:00; false with the reason in `erro` otherwise.
bool AplicarFuso(TTimeZoneConf &conf, const std::string &valor, std::string &erro);

// For a command that makes a note ready to send: refuses an NFC-e whose QR
// code would carry the substitute of a missing CSC (the authority rejects
// it) unless the user said --sem-csc.
void RecusarNFCeSemCSC(const TFiscalNFe &nfe, const TNFe &nota, bool semCSC);

// "Nenhuma NF-e encontrada no arquivo X" ("... na entrada padrão" for "-").
std::string NenhumaNotaNoArquivo(const std::string &arquivo);
// A note loaded from XML keeps the offsets its dates were written with; when
// the caller asks for a zone (--fuso), every date of every note is moved to
// it: the same instant, the wall time and offset of that zone.
void LevarDatasAoFuso(TNotasFiscais &notas, const TTimeZoneConf &conf);

// Loads every note of an XML file ("-" reads standard input) into `notas`;
// raises when the text holds none.
void CarregarNotas(TNotasFiscais &notas, const std::string &arquivo);

}  // namespace cli
