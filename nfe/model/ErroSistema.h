// The operating system's reason for a failed file operation, in the
// operator's language: the C library answers in English under the locales
// a shop's machine usually runs.
#pragma once

#include <string>

// "disco cheio (sem espaço livre no dispositivo)" for ENOSPC, ...; an
// unknown code gives the C library's text and the number.
std::string DescricaoErroSistema(int erro);
