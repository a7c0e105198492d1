// The one owner of handles of the C libraries (OpenSSL, libxml2, libcurl,
// iconv): a std::unique_ptr whose deleter calls the library's own free
// function, so that each handle type is named once, with its free function,
// where it is used:
//
//   using BIOPtr = TPonteiroC<BIO, BIO_free_all>;
//   TPonteiroC<void, iconv_close> conversor(iconv_open(...));
//
// The free function must be a real function (not a macro such as
// OPENSSL_free, nor a pointer variable such as xmlFree).  A header that does
// not include the library declares a free function of its own for its alias
// (see ssl::X509Ptr).  File descriptors have their owner in Descritor.h.
#pragma once

#include <memory>

template <auto Liberar>
struct TLiberadorC {
  template <class T>
  void operator()(T *p) const noexcept {
    Liberar(p);
  }
};

template <class T, auto Liberar>
using TPonteiroC = std::unique_ptr<T, TLiberadorC<Liberar>>;
