# Adds each listed folder that already holds a CMakeLists.txt.
function(nfe_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# nfe_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest binary per area.  Every test knows where the shared data and
# the project sources are through compile definitions, and runs with a private
# scratch folder under the build tree.
function(nfe_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET nfe_test_support)
    target_link_libraries(${name} PRIVATE nfe_test_support)
  endif()
  target_compile_definitions(${name} PRIVATE
    NFE_SHARED_DIR="${NFE_SHARED_DIR}"
    NFE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NFE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# nfe_embutir(<target> <name> <file>)
# The bytes of <file> become part of <target>, reachable through
# std::string_view RecursoEmbutido_<name>() (see EmbutirRecurso.cmake); the
# source is generated again whenever the file changes.
function(nfe_embutir alvo nome arquivo)
  set(saida ${CMAKE_CURRENT_BINARY_DIR}/Recurso${nome}.cpp)
  add_custom_command(
    OUTPUT ${saida}
    COMMAND ${CMAKE_COMMAND} -DENTRADA=${arquivo} -DSAIDA=${saida} -DNOME=${nome}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbutirRecurso.cmake
    DEPENDS ${arquivo} ${CMAKE_SOURCE_DIR}/cmake/EmbutirRecurso.cmake
    COMMENT "Embedding ${nome}"
    VERBATIM)
  target_sources(${alvo} PRIVATE ${saida})
endfunction()
