# Instrumented builds, both opt-in and kept out of the normal build and CI.
#
# NFE_FUZZ: every library gets ASan, UBSan and libFuzzer's coverage hooks;
# only the targets in fuzz/ link the fuzzer's main.  Needs clang.
# NFE_SANITIZERS: the whole project and its tests under ASan and UBSan
# (gcc or clang), for `make test-sanitizers`.
#
# UBSan findings abort instead of printing and going on, so a fuzzer stops
# on them and a test fails on them.
if(NFE_FUZZ OR NFE_SANITIZERS)
  set(_nfe_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(NFE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "NFE_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(${_nfe_san} -fsanitize=fuzzer-no-link)
  else()
    add_compile_options(${_nfe_san})
    # gcc 12's flow warnings see the sanitizers' checks as paths of their own
    # and report impossible sizes (std::string copies) and uninitialised reads.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-stringop-overflow)
    endif()
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()
