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
//
// A regular file in UTF-8 (the usual case) is not held in memory either: it
// is copied at once into a file only this process can reach, which is mapped
// and read in place, its pages given back soon after they are read.  The
// copy also keeps a program that truncates or rewrites the input during the
// run from changing a note between finding and loading it, or from killing
// the reader (SIGBUS).  Any other input (standard input, another encoding, bytes that
// are not UTF-8 or hold a byte 0), or a system that refuses the copy or the
// mapping, is decoded into memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/component/NotasFiscais.h"
#include "nfe/model/Mapeamento.h"

class TNotasDoArquivo {
public:
  // The file's bytes ("-": standard input) decoded as TNotasFiscais'
  // LoadFromFile decodes them, and the place of each note in them.  A file
  // that cannot be read or is not well-formed raises as LoadFromFile does.
  explicit TNotasDoArquivo(const std::string &arquivo);

  std::size_t Quantas() const noexcept { return FTrechos.size(); }
  // Appends note `i` (0-based, in the file's order) to `notas`; it gets the
  // file's path as NomeArq (none for standard input).  A note the reader
  // refuses raises its error and is not added.  Safe to call from several
  // threads at once, each with its own `notas`: nothing here changes after
  // the constructor (the pages given back are read again from the copy).
  NotaFiscal &Carregar(std::size_t i, TNotasFiscais &notas) const;

  // True when the notes are read from the mapped copy, false when from the
  // text decoded into memory.
  bool Mapeado() const noexcept { return static_cast<bool>(FMapa); }

private:
  bool LerDaCopia();
  void LerDoTexto(std::string texto);
  std::string_view Texto() const noexcept {
    return FMapa ? FMapa.Bytes().substr(FInicio) : std::string_view(FTexto);
  }

  std::string FArquivo;
  TMapeamento FMapa;
  std::size_t FInicio = 0;  // where the text starts in FMapa (past a byte-order mark)
  std::string FTexto;
  std::vector<TTrechoNFe> FTrechos;
};
