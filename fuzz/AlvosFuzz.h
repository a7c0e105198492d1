// The entry points of the fuzz targets, one per reader of outside input.
// Each takes any bytes, lets the reader's documented refusal pass, and lets
// anything else (another exception, a sanitizer report, a trap) escape.
// The fuzz targets call them; the regression tests feed them the inputs the
// fuzzers once crashed on.
#pragma once

#include <string_view>

namespace alvofuzz {
// A note file into the model and written again.
void Nota(std::string_view entrada);
// A SOAP answer cut and read by every service's reader.
void Respostas(std::string_view entrada);
// The endpoint table and its look-ups.
void TabelaServicos(std::string_view entrada);
// The communicator's settings file (Qt Core).
void Configuracao(std::string_view entrada);
}  // namespace alvofuzz
