/*
 * Wraps OpenSSL for the component: reading PKCS#12, PEM and DER certificates and keys, filling
 * TDadosCertificado from a certificate, checking its validity, and computing digests, signatures,
 * HMAC, Base64 and hexadecimal. Most OpenSSL handles are held by TPonteiroC owners, so they are
 * freed on every exit path, exceptions included. Failures either go through Falhar, which appends
 * the drained error queue to the message and raises EFiscalDFeException, or return null/false
 * after draining the queue themselves, so a stale error never leaks into a later call's message.
 * Digest-based operations fetch their algorithm by name after CarregarProvedoresLegados has loaded
 * the providers.
 */
#include "nfe/security/OpenSSLUtil.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "nfe/model/FiscalException.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/DadosCertificado.h"

namespace ssl {

void LiberarX509(x509_st *p) noexcept {
  X509_free(p);
}
void LiberarChave(evp_pkey_st *p) noexcept {
  EVP_PKEY_free(p);
}

namespace {

using BIOPtr = TPonteiroC<BIO, BIO_free_all>;
using PKCS12Ptr = TPonteiroC<PKCS12, PKCS12_free>;
using MDPtr = TPonteiroC<EVP_MD, EVP_MD_free>;
using MDCtxPtr = TPonteiroC<EVP_MD_CTX, EVP_MD_CTX_free>;
using GeneralNamesPtr = TPonteiroC<GENERAL_NAMES, GENERAL_NAMES_free>;

// Draining also empties the queue; the result reads like "Falha ao assinar: error:...", or just
// the message when OpenSSL queued nothing.
[[noreturn]] void Falhar(const std::string &mensagem) {
  const std::string detalhe = DrenarErros();
  throw EFiscalDFeException(detalhe.empty() ? mensagem : mensagem + ": " + detalhe);
}

// BIO_get_mem_data hands back a pointer into the BIO's own buffer, so the bytes are copied out
// before the BIO is freed; an empty BIO gives "".
std::string LerBIO(BIO *bio) {
  char *dados = nullptr;
  const long n = BIO_get_mem_data(bio, &dados);
  return n > 0 ? std::string(dados, static_cast<std::size_t>(n)) : std::string();
}

// A read-only memory BIO reads straight from `dados`, so the viewed text must outlive the returned
// BIO.
BIOPtr BIOMemoria(std::string_view dados) {
  BIOPtr bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
  if (!bio) Falhar("Falha ao criar BIO");
  return bio;
}

// Names as EVP_MD_fetch knows them; dgstSHA and dgstSHA1 fall through the switch to "SHA1".
const char *NomeDigest(TSSLDgst dgst) {
  switch (dgst) {
    case dgstMD2:
      return "MD2";
    case dgstMD4:
      return "MD4";
    case dgstMD5:
      return "MD5";
    case dgstRMD160:
      return "RIPEMD160";
    case dgstSHA256:
      return "SHA256";
    case dgstSHA512:
      return "SHA512";
    case dgstSHA:
    case dgstSHA1:
      break;
  }
  return "SHA1";
}

// On failure the queue is drained first, so the thrown message names only the missing algorithm.
MDPtr BuscarDigest(TSSLDgst dgst) {
  CarregarProvedoresLegados();  // MD4 and RIPEMD160 may live there
  MDPtr md(EVP_MD_fetch(nullptr, NomeDigest(dgst), nullptr));
  if (!md) {
    DrenarErros();
    throw EFiscalDFeException(std::string("Digest não suportado: ") + NomeDigest(dgst));
  }
  return md;
}

// Subject and issuer as X.500 text, common name first, ", " between
// attributes, values in UTF-8 and not escaped (as the platform's store shows).
std::string NomeX500(const X509_NAME *nome) {
  // Separator flag gives ", " between attributes, DN_REV reverses the stored order so the last RDN
  // (usually CN) comes first, and FN_SN uses short names, e.g. "CN=..., O=..., C=BR".
  BIOPtr bio(BIO_new(BIO_s_mem()));
  const unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN |
                              ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_CTRL;
  if (!bio || X509_NAME_print_ex(bio.get(), nome, 0, flags) < 0) Falhar("Falha ao ler nome X.500");
  return LerBIO(bio.get());
}

// Only string-like ASN.1 types yield text, their raw content bytes unconverted; any other type or
// a null value gives "".
std::string TextoASN1(const ASN1_TYPE *valor) {
  if (!valor) return "";
  switch (valor->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING: {
      const ASN1_STRING *s = valor->value.asn1_string;
      return std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)),
                         static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
    default:
      return "";
  }
}

}  // namespace

// up_ref makes the returned owner an extra reference, so both it and the original holder free
// once; null gives an empty owner.
X509Ptr Referenciar(x509_st *cert) {
  if (cert) X509_up_ref(cert);
  return X509Ptr(cert);
}

EVPPKeyPtr Referenciar(evp_pkey_st *key) {
  if (key) EVP_PKEY_up_ref(key);
  return EVPPKeyPtr(key);
}

// ERR_get_error pops the thread's queue oldest first; each entry is rendered into at most 255
// characters and joined with "; ".
std::string DrenarErros() {
  std::string texto;
  unsigned long codigo;
  char buf[256];
  while ((codigo = ERR_get_error()) != 0) {
    ERR_error_string_n(codigo, buf, sizeof buf);
    if (!texto.empty()) texto += "; ";
    texto += buf;
  }
  return texto;
}

void CarregarProvedoresLegados() {
  static std::once_flag uma;
  // Loading any provider explicitly stops the automatic load of "default",
  // so both are loaded.  They stay loaded for the life of the process and are
  // unloaded at its exit, before OpenSSL's own clean-up (registered earlier,
  // so it runs later), which would otherwise leave them unreachable.
  static OSSL_PROVIDER *legado = nullptr, *padrao = nullptr;
  // Concurrent first callers wait until both loads finish. ERR_clear_error drops the error a
  // missing legacy module leaves, so it never shows in a later message.
  std::call_once(uma, [] {
    legado = OSSL_PROVIDER_load(nullptr, "legacy");
    padrao = OSSL_PROVIDER_load(nullptr, "default");
    ERR_clear_error();
    std::atexit([] {
      if (padrao) OSSL_PROVIDER_unload(padrao);
      if (legado) OSSL_PROVIDER_unload(legado);
    });
  });
}

// Order matters: decode the DER, check the MAC with the password, then decrypt with PKCS12_parse
// using the same password form that matched.
TCertificadoComChave LerPKCS12(std::string_view dados, std::string_view senha) {
  CarregarProvedoresLegados();
  ERR_clear_error();
  const auto *p = reinterpret_cast<const unsigned char *>(dados.data());
  // Empty data is refused without calling the parser; d2i_PKCS12 advances p past what it read.
  PKCS12Ptr p12(dados.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size())));
  if (!p12) {
    DrenarErros();
    throw EFiscalDFeException("O certificado não é um PKCS#12 (.pfx) válido");
  }

  // TSegredo copies and wipes the temporary, and wipes its own copy on return or throw; pass
  // points into copia and stays valid while it lives.
  TSegredo copia{std::string(senha)};  // NUL-terminated for the C API
  const char *pass = copia.str().c_str();
  // A file without a MAC skips this check, so a wrong password only shows up at PKCS12_parse.
  if (PKCS12_mac_present(p12.get())) {
    bool ok;
    if (senha.empty()) {
      // An empty password may have been applied as "" or as no password.
      ok = PKCS12_verify_mac(p12.get(), "", 0) == 1;
      // When "" fails but null matches, pass becomes nullptr so PKCS12_parse decrypts the same way
      // the MAC was made.
      if (!ok && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
        ok = true;
        pass = nullptr;
      }
    } else {
      ok = PKCS12_verify_mac(p12.get(), pass, static_cast<int>(copia.str().size())) == 1;
    }
    if (!ok) {
      DrenarErros();
      throw EFiscalDFeException("Senha do certificado incorreta");
    }
  }

  EVP_PKEY *chave = nullptr;
  X509 *cert = nullptr;
  STACK_OF(X509) *ca = nullptr;
  if (!PKCS12_parse(p12.get(), pass, &chave, &cert, &ca)) {
    throw EFiscalDFeException("Não foi possível abrir o certificado PKCS#12: " + DrenarErros());
  }
  TCertificadoComChave r;
  // The raw results go into owners at once, so they are freed if the key check below throws.
  r.Certificado.reset(cert);
  r.Chave.reset(chave);
  for (int i = 0; ca && i < sk_X509_num(ca); ++i) r.Cadeia.emplace_back(sk_X509_value(ca, i));
  // sk_X509_free releases only the stack itself, not the certificates it held.
  sk_X509_free(ca);  // the certificates now belong to r.Cadeia
  // X509_check_private_key confirms the key belongs to the certificate's public key; a missing
  // certificate or key gets the same message.
  if (!r.Certificado || !r.Chave ||
      X509_check_private_key(r.Certificado.get(), r.Chave.get()) != 1) {
    DrenarErros();
    throw EFiscalDFeException("O PKCS#12 não traz a chave privada do certificado");
  }
  return r;
}

// Example: serial 0x8F01 encodes as 02 03 00 8F 01; tamanho is 3 without the high bit, so pos
// stays 2 and the result is "008F01".
std::string NumeroSerieTexto(x509_st *cert) {
  const ASN1_INTEGER *serie = X509_get0_serialNumber(cert);
  unsigned char *der = nullptr;
  const int n = i2d_ASN1_INTEGER(serie, &der);
  // Two bytes or fewer means a tag and length with no content octets.
  if (n <= 2) {
    OPENSSL_free(der);
    return "";
  }
  // Skip tag and length: what remains are the content octets as the
  // platform's store keeps them, with the sign byte of a "negative-looking"
  // first byte (00 8F ...).
  std::size_t pos = 1;
  const unsigned char tamanho = der[pos++];
  // Long form: 0x81 means one more length byte follows, so pos skips that many bytes.
  if (tamanho & 0x80) pos += tamanho & 0x7F;
  std::string r = pos < static_cast<std::size_t>(n)
                      ? HexUpper(std::string_view(reinterpret_cast<char *>(der) + pos, n - pos))
                      : "";
  OPENSSL_free(der);
  return r;
}

std::string CertificadoDER(x509_st *cert) {
  unsigned char *der = nullptr;
  // With der null on entry, i2d_X509 allocates the buffer, freed here after the copy.
  const int n = i2d_X509(cert, &der);
  if (n <= 0) Falhar("Falha ao codificar o certificado");
  std::string r(reinterpret_cast<char *>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return r;
}

namespace {

// An ASN.1 time of a certificate as a UTC instant; false when it is unreadable.
bool InstanteDe(const ASN1_TIME *t, std::time_t &instante) {
  std::tm tm{};
  // ASN1_TIME_to_tm fills UTC fields; timegm reads them as UTC, where mktime would apply the local
  // zone.
  if (!t || !ASN1_TIME_to_tm(t, &tm)) {
    DrenarErros();
    return false;
  }
  instante = timegm(&tm);
  return true;
}

// "dd/mm/aaaa hh:mm:ss" of the machine's local time, as operators read dates.
std::string TextoLocal(std::time_t instante) {
  std::tm local{};
  // localtime_r, not localtime, so concurrent callers do not share a static result; the
  // 19-character date fits in 32 bytes.
  localtime_r(&instante, &local);
  char texto[32];
  std::strftime(texto, sizeof texto, "%d/%m/%Y %H:%M:%S", &local);
  return texto;
}

}  // namespace

void ConferirValidade(x509_st *cert) {
  std::time_t inicio = 0, fim = 0;
  if (!InstanteDe(X509_get0_notBefore(cert), inicio) || !InstanteDe(X509_get0_notAfter(cert), fim))
    throw EFiscalDFeException("Não foi possível ler a validade do certificado digital");
  const std::time_t agora = std::time(nullptr);
  // Both bounds are inclusive: a certificate is valid at exactly its notBefore and notAfter
  // second.
  if (agora >= inicio && agora <= fim) return;
  const std::string validade = " (válido de " + TextoLocal(inicio) + " a " + TextoLocal(fim) + ")";
  throw EFiscalDFeException(
      (agora > fim ? "O certificado digital venceu em " + TextoLocal(fim)
                   : "O certificado digital só vale a partir de " + TextoLocal(inicio)) +
      validade + ": a SEFAZ rejeita assinaturas feitas com certificado fora da validade");
}

TDateTime ValidadeLocal(x509_st *cert) {
  std::time_t t = 0;
  // An unreadable date gives 0, the same value TDadosCertificado holds before any date is set.
  if (!InstanteDe(X509_get0_notAfter(cert), t)) return 0;
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

std::string CNPJDoSubjectAltName(x509_st *cert) {
  GeneralNamesPtr nomes(
      static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  // Absent or malformed extension: the error is cleared so it does not surface in a later message.
  if (!nomes) {
    ERR_clear_error();
    return "";
  }
  std::string cnpj, cpf;
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
    const GENERAL_NAME *gn = sk_GENERAL_NAME_value(nomes.get(), i);
    if (gn->type != GEN_OTHERNAME) continue;
    char oid[80];
    // no_name = 1 forces the dotted numeric form, so the comparisons do not depend on OpenSSL's
    // name table.
    OBJ_obj2txt(oid, sizeof oid, gn->d.otherName->type_id, 1);
    const std::string valor = TextoASN1(gn->d.otherName->value);
    // Only the first CNPJ and first CPF other-name count. Example CPF value "01011980" +
    // "12345678901": substr(8, 11) gives "12345678901".
    if (std::string_view(oid) == "2.16.76.1.3.3" && cnpj.empty())
      cnpj = str::OnlyNumber(valor.substr(0, 14));
    else if (std::string_view(oid) == "2.16.76.1.3.1" && cpf.empty() && valor.size() > 8)
      cpf = str::OnlyNumber(valor.substr(8, 11));  // after the 8-digit birth date
  }
  // A CNPJ wins over a CPF; "" when neither was found.
  return cnpj.empty() ? cpf : cnpj;
}

void PreencherDados(x509_st *cert, TDadosCertificado &dados) {
  dados.SetNumeroSerie(NumeroSerieTexto(cert));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // SHA-1 of the DER encoding: 20 bytes, 40 hexadecimal digits.
  if (!X509_digest(cert, EVP_sha1(), md, &n)) Falhar("Falha ao calcular o ThumbPrint");
  dados.SetThumbPrint(HexUpper(std::string_view(reinterpret_cast<char *>(md), n)));
  // The subject is set before the CNPJ test, because the setter derives the CNPJ from it; only
  // when that yields none is subjectAltName consulted.
  dados.SetSubjectName(NomeX500(X509_get_subject_name(cert)));
  if (dados.CNPJ().empty()) dados.SetCNPJ(CNPJDoSubjectAltName(cert));
  dados.SetIssuerName(NomeX500(X509_get_issuer_name(cert)));
  dados.SetDataVenc(ValidadeLocal(cert));
  dados.SetDERBase64(Base64Encode(CertificadoDER(cert)));
}

X509Ptr LerCertificadoDER(std::string_view der) {
  const auto *p = reinterpret_cast<const unsigned char *>(der.data());
  // Empty input is not parsed; on failure the result is null and the queue drained.
  X509Ptr cert(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert) DrenarErros();
  return cert;
}

std::vector<X509Ptr> LerCertificados(std::string_view dados) {
  std::vector<X509Ptr> r;
  // Without "-----BEGIN" anywhere the whole text is taken as one DER certificate; unreadable data
  // gives an empty vector.
  if (dados.find("-----BEGIN") == std::string_view::npos) {
    if (auto cert = LerCertificadoDER(dados)) r.push_back(std::move(cert));
    return r;
  }
  BIOPtr bio = BIOMemoria(dados);
  while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) r.emplace_back(cert);
  DrenarErros();  // the end of the text reads as "no start line"
  return r;
}

std::string CertificadoPEM(x509_st *cert) {
  BIOPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_X509(bio.get(), cert)) Falhar("Falha ao gravar o certificado");
  return LerBIO(bio.get());
}

std::string ChavePrivadaPEM(evp_pkey_st *key) {
  // Secure-memory BIO: its buffer is wiped when freed.
  BIOPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
    Falhar("Falha ao gravar a chave privada");
  // The returned copy is an ordinary string: the secure BIO wipes only its own buffer.
  return LerBIO(bio.get());
}

EVPPKeyPtr LerChavePrivadaPEM(std::string_view pem) {
  BIOPtr bio = BIOMemoria(pem);
  // No password callback: an encrypted key must fail, not prompt on a terminal.
  auto semSenha = [](char *, int, int, void *) -> int { return 0; };
  EVPPKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, semSenha, nullptr));
  if (!key) DrenarErros();
  return key;
}

bool ChaveCorrespondeAoCertificado(x509_st *cert, evp_pkey_st *key) {
  const bool ok = cert && key && X509_check_private_key(cert, key) == 1;
  // Drained on success and failure alike, so a mismatch leaves nothing queued.
  DrenarErros();
  return ok;
}

std::string TipoDaChave(evp_pkey_st *key) {
  // Checked first so any key that is an RSA key reports "RSA" whatever its provider's type name.
  if (EVP_PKEY_is_a(key, "RSA")) return "RSA";
  const char *nome = EVP_PKEY_get0_type_name(key);
  return nome ? nome : "desconhecido";
}

std::string Base64Encode(std::string_view dados) {
  // Four characters per three bytes rounded up, plus the NUL EVP_EncodeBlock writes: 5 bytes need
  // 8 + 1, and n = 8 trims it; no line breaks are produced.
  std::string r(4 * ((dados.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(r.data()),
                                reinterpret_cast<const unsigned char *>(dados.data()),
                                static_cast<int>(dados.size()));
  r.resize(static_cast<std::size_t>(n));
  return r;
}

bool Base64Decode(std::string_view texto, std::string &saida) {
  std::string limpo;
  for (char c : texto)
    if (!std::isspace(static_cast<unsigned char>(c))) limpo += c;
  saida.clear();
  if (limpo.empty()) return true;
  // After blanks are removed, only whole groups of four characters are accepted; empty input
  // succeeds with an empty result.
  if (limpo.size() % 4 != 0) return false;
  std::string r(limpo.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(r.data()),
                                reinterpret_cast<const unsigned char *>(limpo.data()),
                                static_cast<int>(limpo.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts each "=" as a zero byte: "TWE=" decodes to 3 bytes, pad is 1, result
  // "Ma".
  std::size_t pad = 0;
  if (limpo.back() == '=') ++pad;
  if (limpo.size() > 1 && limpo[limpo.size() - 2] == '=') ++pad;
  r.resize(static_cast<std::size_t>(n) - pad);
  saida = std::move(r);
  return true;
}

std::string HexUpper(std::string_view dados) {
  static const char *digitos = "0123456789ABCDEF";
  std::string r;
  r.reserve(dados.size() * 2);
  for (unsigned char c : dados) {
    // High nibble first: byte 0x8F gives "8F".
    r += digitos[c >> 4];
    r += digitos[c & 0x0F];
  }
  return r;
}

std::string Digest(TSSLDgst dgst, std::string_view dados) {
  MDPtr md = BuscarDigest(dgst);
  unsigned char saida[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(dados.data(), dados.size(), saida, &n, md.get(), nullptr))
    Falhar("Falha ao calcular o digest");
  // Raw digest bytes, not hexadecimal.
  return std::string(reinterpret_cast<char *>(saida), n);
}

std::string AssinarDigest(evp_pkey_st *key, TSSLDgst dgst, std::string_view dados) {
  if (!key) throw EFiscalDFeException("Chave privada do certificado não disponível");
  MDPtr md = BuscarDigest(dgst);
  MDCtxPtr ctx(EVP_MD_CTX_new());
  std::size_t n = 0;
  // The digest is fetched only to check it exists and take its canonical name; the first Final
  // call with a null buffer gets the maximum signature size.
  if (!ctx ||
      EVP_DigestSignInit_ex(ctx.get(), nullptr, EVP_MD_get0_name(md.get()), nullptr, nullptr, key,
                            nullptr) != 1 ||
      EVP_DigestSignUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &n) != 1)
    Falhar("Falha ao assinar");
  std::string r(n, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char *>(r.data()), &n) != 1)
    Falhar("Falha ao assinar");
  // The written size can be shorter than the maximum, so the string is trimmed.
  r.resize(n);
  return r;
}

bool VerificarAssinaturaDigest(x509_st *cert, TSSLDgst dgst, std::string_view dados,
                               std::string_view assinatura) {
  if (!cert) throw EFiscalDFeException("Certificado Digital não Carregado!");
  MDPtr md = BuscarDigest(dgst);
  MDCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, EVP_MD_get0_name(md.get()), nullptr,
                                      nullptr, X509_get0_pubkey(cert), nullptr) != 1)
    Falhar("Falha ao verificar assinatura");
  const int ok = EVP_DigestVerify(
      ctx.get(), reinterpret_cast<const unsigned char *>(assinatura.data()), assinatura.size(),
      reinterpret_cast<const unsigned char *>(dados.data()), dados.size());
  DrenarErros();
  // EVP_DigestVerify gives 1 for valid, 0 for a mismatch and negative for errors; only 1 counts.
  return ok == 1;
}

std::string HMAC(TSSLDgst dgst, std::string_view dados, std::string_view chave) {
  MDPtr md = BuscarDigest(dgst);
  const std::size_t bloco = static_cast<std::size_t>(EVP_MD_get_block_size(md.get()));
  TSegredo k;
  k.str().reserve(bloco);  // no reallocation: every copy of the key is wiped
  // A key longer than the block is first hashed, then every key is zero-padded to the block size,
  // e.g. 64 bytes for SHA-256.
  k.str() = chave.size() > bloco ? Digest(dgst, chave) : std::string(chave);
  k.str().resize(bloco, '\0');
  TSegredo interno, externo;
  // Reserved up front so appending never reallocates and leaves unwiped copies behind.
  interno.str().reserve(bloco + dados.size());
  externo.str().reserve(bloco + EVP_MAX_MD_SIZE);
  for (char c : k.str()) {
    interno.str() += static_cast<char>(c ^ 0x36);
    externo.str() += static_cast<char>(c ^ 0x5C);
  }
  interno.str().append(dados);
  // Inner hash H((K xor 0x36...) || data), then outer H((K xor 0x5C...) || inner).
  externo.str() += Digest(dgst, interno.str());
  return Digest(dgst, externo.str());
}

void Limpar(std::string &s) noexcept {
  if (s.capacity() == 0) return;
  // Resizing within capacity keeps the buffer, so the cleanse also reaches bytes past the old
  // size.
  s.resize(s.capacity());  // no reallocation: the same buffer, now all of it in range
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

void LimparMemoria(void *p, std::size_t n) noexcept {
  // A null pointer or zero length does nothing.
  if (p && n) OPENSSL_cleanse(p, n);
}

}  // namespace ssl
