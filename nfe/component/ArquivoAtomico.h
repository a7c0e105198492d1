// Files the component writes (notes, signed XML): written whole or not at
// all, so a crash or a full disk never leaves half a note behind.
#pragma once

#include <filesystem>
#include <string_view>

// Writes `dados` to a new temporary file in the folder of `caminho`, flushes
// it to disk and renames it over `caminho` (mode 0644).  On
// failure raises EFiscalDFeException "Não foi possível gravar o arquivo ..."
// and `caminho` is left as it was.
void GravarArquivoAtomico(const std::filesystem::path &caminho, std::string_view dados);
