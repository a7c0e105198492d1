# Assembles the schema folder beside the executables from the packages kept
# as published (see resources/CMakeLists.txt):
#   cmake -DORIGEM=... -DDESTINO=... -DPACOTE=... -DANTERIORES=a|b
#         -DEVENTOS=... -DDETALHES=pacote/arq.xsd|... -DINTEIROS=a|b -P MontarSchemas.cmake
# The folder is rebuilt from nothing, so a file dropped from a package does
# not linger.  Where two packages carry the same file name, the first one
# copied (the layout package, then the event package) keeps it.
foreach(lista ANTERIORES DETALHES INTEIROS)
  string(REPLACE "|" ";" ${lista} "${${lista}}")
endforeach()

function(copiar_se_ausente arquivo pasta)
  get_filename_component(nome "${arquivo}" NAME)
  if(NOT EXISTS "${pasta}/${nome}")
    file(COPY "${arquivo}" DESTINATION "${pasta}")
  endif()
endfunction()

function(montar pasta pacote)
  if(NOT IS_DIRECTORY "${ORIGEM}/${pacote}")
    message(FATAL_ERROR "Pacote de schemas não encontrado: ${ORIGEM}/${pacote}")
  endif()
  file(MAKE_DIRECTORY "${pasta}")
  list(TRANSFORM DETALHES PREPEND "${ORIGEM}/" OUTPUT_VARIABLE detalhes)
  file(GLOB xsds "${ORIGEM}/${pacote}/*.xsd")
  file(GLOB eventos "${ORIGEM}/${EVENTOS}/*.xsd")
  foreach(arquivo IN LISTS xsds eventos detalhes)
    copiar_se_ausente("${arquivo}" "${pasta}")
  endforeach()
endfunction()

file(REMOVE_RECURSE "${DESTINO}")
montar("${DESTINO}" "${PACOTE}")
foreach(anterior IN LISTS ANTERIORES)
  montar("${DESTINO}/${anterior}" "${anterior}")
endforeach()
foreach(pacote IN LISTS INTEIROS)
  file(COPY "${ORIGEM}/${pacote}" DESTINATION "${DESTINO}" FILES_MATCHING PATTERN "*.xsd")
endforeach()
