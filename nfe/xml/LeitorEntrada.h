// The bytes of a note's input (a file, standard input, a pipe, a device or a
// stream), never more than the reader takes: a regular file is measured
// before anything is read, anything else is read in blocks and refused as
// soon as it passes the limit, so "/dev/zero" or an endless pipe cost the
// limit at most, never the machine's memory.  Every command and component
// operation that reads a note reads it through here.
#pragma once

#include <iosfwd>
#include <string>

namespace leitor {

// The whole file at `caminho` ("-": standard input).  EFiscalDFeException
// with the wording of MensagemFalhaArquivo when it cannot be read, and
// a message naming the limit (TLeitorDocumento::TamanhoMaximo) past it.
std::string LerBytesDoArquivo(const std::string &caminho);

// What is left of the stream, under the same limit.
std::string LerBytesDoStream(std::istream &entrada);

}  // namespace leitor
