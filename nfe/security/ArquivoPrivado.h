// Files that hold secrets (private keys, PKCS#12 copies): written in one
// step with owner-only permissions, read only when no one else can.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes to a fresh temporary file (mode 0600) beside `caminho`, syncs it
// and renames it over `caminho`.  Raises EFiscalDFeException on failure,
// leaving the old file as it was.
void GravarArquivoPrivado(const std::filesystem::path &caminho, std::string_view dados);

// Reads a private key file without following a symbolic link, refusing it
// when it belongs to another user or any permission is granted to group or
// others (the way ssh treats its keys).  Raises EFiscalDFeException with the
// reason and the fix.
std::string LerArquivoPrivado(const std::filesystem::path &caminho);
