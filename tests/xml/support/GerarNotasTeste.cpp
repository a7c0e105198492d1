// Writes every conformance note, with a signature of the right shape, as
// <folder>/<name>.xml; with --reforma also the notes of the tax reform (valid
// against PL_010e only).  Exit 0 when every note was generated without
// alerts; 1 (alerts on stderr) otherwise; 2 on a usage error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "NotasDeTeste.h"
#include "nfe/xml/NFeW.h"

int main(int argc, char **argv) {
  const bool reforma = argc == 3 && std::string(argv[2]) == "--reforma";
  if (argc != 2 && !reforma) {
    std::cerr << "uso: " << argv[0] << " <pasta de saída> [--reforma]\n";
    return 2;
  }
  const std::filesystem::path pasta = argv[1];
  std::filesystem::create_directories(pasta);
  notasteste::TRelogioFixo relogio;
  int resultado = 0;
  auto notas = notasteste::NotasDeConformidade();
  if (reforma)
    for (auto &nota : notasteste::NotasDaReforma()) notas.push_back(std::move(nota));
  for (const auto &caso : notas) {
    TNFe nota = caso.Criar();
    notasteste::AssinaturaFicticia(nota);
    TNFeW escritor(nota);
    escritor.IdCSRT = notasteste::IdCSRTTeste;
    escritor.CSRT = notasteste::CSRTTeste;
    if (!escritor.GerarXml()) {
      resultado = 1;
      for (const auto &alerta : escritor.Gerador.ListaDeAlertas)
        std::cerr << caso.Nome << ": " << alerta << '\n';
    }
    std::ofstream f(pasta / (caso.Nome + ".xml"), std::ios::binary | std::ios::trunc);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << escritor.Gerador.ArquivoFormatoXML << '\n';
    if (!f) {
      std::cerr << caso.Nome << ": não foi possível gravar o arquivo\n";
      resultado = 1;
    }
  }
  return resultado;
}
