// The notes of a file of many (a day of sales, a batch) handed to the note
// list one at a time, so that preparing thousands costs the memory of the few
// being worked on, not of all of them:
//
//   TNotasDoArquivo arquivo("/pdv/dia.xml");   // read and split, none loaded
//   for (std::size_t i = 0; i < arquivo.Quantas(); ++i) {
//     nfe.NotasFiscais().Clear();
//     NotaFiscal &nota = arquivo.Carregar(i, nfe.NotasFiscais());
//     ...
//   }
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "nfe/component/NotasFiscais.h"

class TNotasDoArquivo {
public:
  // The file's bytes ("-": standard input) decoded as TNotasFiscais'
  // LoadFromFile decodes them, and the place of each note in them.  A file
  // that cannot be read or is not well-formed raises as LoadFromFile does.
  explicit TNotasDoArquivo(const std::string &arquivo);

  std::size_t Quantas() const noexcept { return FTrechos.size(); }
  // Appends note `i` (0-based, in the file's order) to `notas`; it gets the
  // file's path as NomeArq (none for standard input).  A note the reader
  // refuses raises its error and is not added.
  NotaFiscal &Carregar(std::size_t i, TNotasFiscais &notas) const;

private:
  std::string FArquivo;
  std::string FTexto;
  std::vector<TTrechoNFe> FTrechos;
};
