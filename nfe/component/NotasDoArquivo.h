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

#include <condition_variable>
#include <cstddef>
#include <mutex>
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

  // The same, with the notes left to be found by Separar.
  struct TSepararDepois {};
  static constexpr TSepararDepois SepararDepois{};
  TNotasDoArquivo(const std::string &arquivo, TSepararDepois);

  // Finds the notes, each one open to Aguardar and Carregar as soon as it is
  // found; raises, once, when the text is not well-formed (the notes found
  // before stay found, and Aguardar then answers false).
  void Separar();

  // Waits until note `i` is found or the search ends: true when there is
  // such a note and the search has not failed.
  bool Aguardar(std::size_t i) const;
  // Waits until the search ends: true when it found every note of a
  // well-formed text.
  bool AguardarSeparacao() const;

  // The notes found so far: all of them once the search has ended.
  std::size_t Quantas() const;
  // Appends note `i` (0-based, in the file's order; one already found) to
  // `notas`; it gets the file's path as NomeArq (none for standard input).
  // A note the reader refuses raises its error and is not added.  Safe to
  // call from several threads at once, each with its own `notas`, while the
  // search goes on (the pages given back are read again from the copy).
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
  void Achou(const TTrechoNFe &trecho);
  void Terminar(bool ok);

  std::string FArquivo;
  TMapeamento FMapa;
  std::size_t FInicio = 0;  // where the text starts in FMapa (past a byte-order mark)
  std::string FTexto;

  mutable std::mutex FTrava;
  mutable std::condition_variable FAviso;
  std::vector<TTrechoNFe> FTrechos;  // guarded by FTrava, as the two below
  bool FSeparado = false;            // the search has ended
  bool FFalhou = false;              // ... and raised
};
