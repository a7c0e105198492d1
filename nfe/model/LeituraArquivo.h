// Reading a whole file the user named (a note, a certificate, a password
// file, a table), with one wording per failure wherever it is read:
//   "Arquivo: <caminho> não encontrado"
//   "Arquivo: <caminho> é uma pasta, não um arquivo"
//   "Arquivo: <caminho> sem permissão de leitura"
//   "Não foi possível ler o arquivo <caminho>: <motivo do sistema>"
#pragma once

#include <filesystem>
#include <string>

// The file's bytes.  Raises EFiscalDFeException with the texts above.  The
// bytes pass through one buffer sized for the file and a block that is
// wiped, so a secret read this way leaves no stray copy behind.
std::string LerArquivoInteiro(const std::filesystem::path &caminho);

// The text above for a failure with the system error `erro` (errno).
std::string MensagemFalhaArquivo(const std::filesystem::path &caminho, int erro);
