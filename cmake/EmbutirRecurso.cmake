# cmake -DENTRADA=<file> -DSAIDA=<file.cpp> -DNOME=<identifier> -P EmbutirRecurso.cmake
# Writes a C++ source holding the bytes of ENTRADA as a constant, reachable
# through std::string_view RecursoEmbutido_<NOME>().  Any byte is allowed.
foreach(var ENTRADA SAIDA NOME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbutirRecurso.cmake: ${var} not given")
  endif()
endforeach()

file(READ "${ENTRADA}" conteudo HEX)
string(LENGTH "${conteudo}" digitos)
math(EXPR tamanho "${digitos} / 2")
# 24 bytes per line, each written as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," conteudo "${conteudo}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n  " conteudo "${conteudo}")

file(WRITE "${SAIDA}"
"// Generated from ${ENTRADA} by EmbutirRecurso.cmake; do not edit.
#include <cstddef>
#include <string_view>

namespace {
const unsigned char Dados[] = {
  ${conteudo}0x00};
}  // namespace

std::string_view RecursoEmbutido_${NOME}() {
  return std::string_view(reinterpret_cast<const char *>(Dados), ${tamanho});
}
")
