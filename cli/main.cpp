#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>

#include "Command.h"

#ifndef NFE_VERSION
#define NFE_VERSION "0.0.0"
#endif

namespace cli {

static std::vector<Command> &Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool RegisterCommand(Command command) {
  Registry().push_back(std::move(command));
  return true;
}

const std::vector<Command> &Commands() {
  auto &r = Registry();
  std::sort(r.begin(), r.end(), [](const Command &a, const Command &b) { return a.Name < b.Name; });
  return r;
}

int UsageError(const Command &command, const std::string &message) {
  if (!message.empty()) std::cerr << "nfe " << command.Name << ": " << message << "\n";
  std::cerr << command.Usage << "\n";
  return 2;
}

}  // namespace cli

static void PrintHelp(std::ostream &out) {
  out << "Uso: nfe COMANDO [OPÇÕES]\n"
         "Ferramenta de linha de comando do comunicador de NFC-e em contingência.\n\n"
         "Opções gerais:\n"
         "  --help       mostra esta ajuda\n"
         "  --version    mostra a versão\n";
  const auto &commands = cli::Commands();
  if (!commands.empty()) {
    out << "\nComandos:\n";
    for (const auto &c : commands) {
      std::string name = c.Name;
      if (name.size() < 14) name.resize(14, ' ');
      out << "  " << name << " " << c.Summary << "\n";
    }
    out << "\nUse \"nfe COMANDO --help\" para os detalhes de um comando.\n";
  }
}

int main(int argc, char **argv) {
  // Past a file-size limit (ulimit -f) a write fails with EFBIG, reported
  // as the file that could not be written, instead of the signal killing
  // the tool half way through.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintHelp(std::cerr);
    return 2;
  }
  const std::string &first = args.front();
  if (first == "--help" || first == "-h" || first == "ajuda") {
    PrintHelp(std::cout);
    return 0;
  }
  if (first == "--version" || first == "-V") {
    std::cout << "nfe " << NFE_VERSION << "\n";
    return 0;
  }
  for (const auto &c : cli::Commands()) {
    if (c.Name != first) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Asking for help wins wherever it stands, before anything is checked.
    if (std::any_of(rest.begin(), rest.end(),
                    [](const std::string &a) { return a == "--help" || a == "-h"; })) {
      std::cout << c.Usage << "\n";
      return 0;
    }
    try {
      return c.Run(rest);
    } catch (const std::exception &e) {
      std::cerr << "nfe " << c.Name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "nfe: comando desconhecido: " << first << "\n";
  PrintHelp(std::cerr);
  return 2;
}
