// Texts built into the program at build time (see EmbutirRecurso.cmake),
// found by name like the resources of an executable.
#pragma once

#include <string_view>

// The text named `nome` (case-blind); empty when no text has that name.
// Built-in texts: "FiscalNFeServicos" (resources/FiscalNFeServicos.ini).
std::string_view RecursoEmbutido(std::string_view nome);
