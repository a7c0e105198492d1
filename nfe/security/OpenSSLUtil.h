// OpenSSL handles and helpers shared by the certificate class, the store, the
// HTTPS transport and the XML signer.  OpenSSL's own headers stay in the .cpp
// files: the types are forward-declared here under OpenSSL's struct tags, so
// a .cpp that includes <openssl/x509.h> sees them as X509 and EVP_PKEY.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/security/SSLTypes.h"

struct x509_st;      // X509
struct evp_pkey_st;  // EVP_PKEY

class TDadosCertificado;

namespace ssl {

// X509_free and EVP_PKEY_free, for the owners below.
void LiberarX509(x509_st *p) noexcept;
void LiberarChave(evp_pkey_st *p) noexcept;
using X509Ptr = TPonteiroC<x509_st, LiberarX509>;
using EVPPKeyPtr = TPonteiroC<evp_pkey_st, LiberarChave>;

// New owning references to shared objects (X509_up_ref / EVP_PKEY_up_ref).
X509Ptr Referenciar(x509_st *cert);
EVPPKeyPtr Referenciar(evp_pkey_st *key);

// The one check helper of this library for OpenSSL: the queued errors as one
// line ("" when none), the queue left empty.
std::string DrenarErros();

// Loads the "legacy" provider (old PKCS#12 ciphers such as RC2-40) next to
// "default", once per process.  Quietly does without it when the module is
// missing: only old files then fail.
void CarregarProvedoresLegados();

// A certificate with its private key and the chain that came with it.
struct TCertificadoComChave {
  X509Ptr Certificado;
  EVPPKeyPtr Chave;
  std::vector<X509Ptr> Cadeia;
};

// Opens PKCS#12 data.  Failures raise EFiscalDFeException with the
// component's texts: bad data, wrong password, import failure, no
// certificate with a private key.
TCertificadoComChave LerPKCS12(std::string_view dados, std::string_view senha);

// Certificate data as the component shows it; Tipo is left for the caller.
void PreencherDados(x509_st *cert, TDadosCertificado &dados);
// Serial number bytes (DER content octets, sign byte included), two
// upper-case hexadecimal digits each, most significant first.
std::string NumeroSerieTexto(x509_st *cert);
std::string CertificadoDER(x509_st *cert);
TDateTime ValidadeLocal(x509_st *cert);
// Raises EFiscalDFeException, with the certificate's dates, when it is not
// valid now (expired or not valid yet).
void ConferirValidade(x509_st *cert);
// CNPJ (or CPF) from the ICP-Brasil other-names of subjectAltName:
// 2.16.76.1.3.3 (company CNPJ), else 2.16.76.1.3.1 (holder's CPF).
std::string CNPJDoSubjectAltName(x509_st *cert);

X509Ptr LerCertificadoDER(std::string_view der);
// Every certificate of a PEM text (in order), or a single DER certificate.
std::vector<X509Ptr> LerCertificados(std::string_view dados);
std::string CertificadoPEM(x509_st *cert);
// Unencrypted PKCS#8 PEM; the caller owns the secret text.
std::string ChavePrivadaPEM(evp_pkey_st *key);
EVPPKeyPtr LerChavePrivadaPEM(std::string_view pem);
bool ChaveCorrespondeAoCertificado(x509_st *cert, evp_pkey_st *key);
// The key's algorithm as a reader knows it ("RSA", "EC", "ED25519"...).
std::string TipoDaChave(evp_pkey_st *key);

std::string Base64Encode(std::string_view dados);
// Blanks and line breaks are ignored; false for text that is not Base64.
bool Base64Decode(std::string_view texto, std::string &saida);
std::string HexUpper(std::string_view dados);

// Digest of `dados`; raises for a digest this OpenSSL does not offer.
std::string Digest(TSSLDgst dgst, std::string_view dados);
// RSA (PKCS #1 v1.5) or EC signature of the digest of `dados`.
std::string AssinarDigest(evp_pkey_st *key, TSSLDgst dgst, std::string_view dados);
bool VerificarAssinaturaDigest(x509_st *cert, TSSLDgst dgst, std::string_view dados,
                               std::string_view assinatura);
// HMAC (RFC 2104) with the digest's own block size.
std::string HMAC(TSSLDgst dgst, std::string_view dados, std::string_view chave);

// OPENSSL_cleanse over a string's whole buffer (capacity, not only size),
// leaving it empty; and over any buffer.
void Limpar(std::string &s) noexcept;
void LimparMemoria(void *p, std::size_t n) noexcept;

// Scrubs its text when replaced or destroyed; for passwords in transit.
class TSegredo {
public:
  TSegredo() = default;
  // Copies and wipes the given text (a move would leave a short text's
  // bytes behind in the source).
  explicit TSegredo(std::string &&s) : FTexto(s) { Limpar(s); }
  TSegredo(const TSegredo &) = delete;
  TSegredo &operator=(const TSegredo &) = delete;
  ~TSegredo() { Limpar(FTexto); }
  const std::string &str() const { return FTexto; }
  std::string &str() { return FTexto; }
  // Wipes the text held and takes a copy of `novo`.
  void Trocar(std::string_view novo) {
    Limpar(FTexto);
    FTexto.assign(novo);
  }

private:
  std::string FTexto;
};

}  // namespace ssl
