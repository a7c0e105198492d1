// Files written whole or not at all (notes, signed XML, keys), so that a
// crash, a power cut or a full disk never leaves half a file behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

// Writes `dados` to a new temporary file in the folder of `caminho`, flushes
// it to disk, renames it over `caminho` and flushes the folder, so that the
// new name survives a power cut too.  The file gets `modo` (0644 for
// documents, 0600 for secrets).  On failure raises EFiscalDFeException "Não
// foi possível gravar o arquivo ..." and `caminho` is left as it was.
void GravarArquivoAtomico(const std::filesystem::path &caminho, std::string_view dados,
                          mode_t modo = 0644);

// A writer killed between writing and renaming leaves its temporary file
// behind (".NAME.PID.XXXXXX").  Removes those of `pasta` whose process no
// longer runs, and returns how many went.  Never raises: a folder that
// cannot be read is left as it is.
int RemoverTemporariosOrfaos(const std::filesystem::path &pasta);
