// nfe danfe in the tool: runs nfe-danfe, the program beside this one that
// writes the receipts.  Only it loads the graphics libraries the receipt
// needs; the tool, without them, starts in half the time, which counts when
// a point of sale or a script calls it for every note.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "DanfeUso.h"
#include "nfe/services/TabelaServicos.h"

namespace {

int Executar(const std::vector<std::string> &args) {
  // Beside this program, never found through PATH nor in the working
  // folder: the one built with it.
  const std::filesystem::path pasta = PastaDoExecutavel();
  if (pasta.empty()) {
    std::cerr << "nfe danfe: não foi possível saber a pasta deste programa, onde está nfe-danfe\n";
    return 1;
  }
  const std::string programa = (pasta / "nfe-danfe").string();
  std::vector<std::string> texto{programa, "danfe"};
  texto.insert(texto.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : texto) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::cout.flush();
  ::execv(programa.c_str(), argv.data());
  std::cerr << "nfe danfe: não foi possível executar " << programa << ": " << std::strerror(errno)
            << '\n';
  return 1;
}

}  // namespace

NFE_REGISTER_COMMAND({"danfe", cli::ResumoDanfe, cli::UsoDanfe, Executar});
