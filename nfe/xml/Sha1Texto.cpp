#include "nfe/xml/Sha1Texto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

#include "nfe/model/StrUtils.h"

namespace {

void Limpar(std::string &s) noexcept {
  if (s.capacity() > 0) OPENSSL_cleanse(s.data(), s.capacity());
  s.clear();
}

}  // namespace

bool Sha1DoTexto(std::initializer_list<std::string_view> partes, unsigned char (&digest)[20]) {
  std::string entrada;
  std::size_t tamanho = 0;
  for (std::string_view p : partes) tamanho += p.size();
  entrada.reserve(tamanho);
  for (std::string_view p : partes) entrada.append(p);
  std::string bytes = str::Utf8ParaLatin1(entrada);
  Limpar(entrada);
  unsigned int n = 0;
  const bool ok = EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha1(), nullptr) == 1 &&
                  n == sizeof digest;
  Limpar(bytes);
  if (!ok) ERR_clear_error();
  return ok;
}
