/*
 * Generates certificates and keys for tests at run time with the OpenSSL C API. Build fills in a
 * version 3 certificate from a PedidoCertificado: key, serial, validity, subject, extensions and
 * subject alternative names. It then signs the certificate with its own key or with an issuer's.
 * TestCA makes one self-signed EC authority, and each Issue passes that authority's certificate
 * and key to Build and adds the authority as the chain. TestCertificate shares ownership of the
 * OpenSSL objects and exports them as PEM, DER or PKCS#12, and any OpenSSL failure becomes a
 * std::runtime_error carrying the library's queued error texts.
 */
#include "TestCerts.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace nfetest {

namespace {

// Drains the whole OpenSSL error queue into the message, so an old error cannot show up again in a
// later failure.
[[noreturn]] void Fail(const std::string &what) {
  std::string detail;
  unsigned long e;
  char buf[256];
  while ((e = ERR_get_error()) != 0) {
    ERR_error_string_n(e, buf, sizeof buf);
    detail += std::string(" ") + buf;
  }
  throw std::runtime_error("test certificate: " + what + detail);
}

// OpenSSL reports failure with 0 or, for some calls, a negative value, so anything not positive
// counts as failure.
void Check(int ok, const char *what) {
  if (ok <= 0) Fail(what);
}

std::shared_ptr<x509_st> OwnCert(X509 *x) {
  return std::shared_ptr<x509_st>(x, X509_free);
}
std::shared_ptr<evp_pkey_st> OwnKey(EVP_PKEY *k) {
  return std::shared_ptr<evp_pkey_st>(k, EVP_PKEY_free);
}

// A memory BIO's data is not null-terminated, so the length it reports is used to build the
// string.
std::string BioText(BIO *bio) {
  char *data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// Puts a hex serial in the store's form: upper case, leading 00 pairs dropped, an odd length
// padded with one 0, and 00 put back in front when the first byte has its top bit set. Example:
// "8a1b2c3d4e5f" becomes "8A1B2C3D4E5F", whose first byte 0x8A is at least 0x80, so the result is
// "008A1B2C3D4E5F". "3a1b" simply becomes "3A1B", and "00" is stripped to empty and comes back as
// "00".
std::string SerialTextFromHex(std::string hex) {
  for (auto &c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (hex.size() > 1 && hex.compare(0, 2, "00") == 0) hex.erase(0, 2);
  if (hex.size() % 2) hex = "0" + hex;
  if (hex.empty()) hex = "00";
  const int first = std::stoi(hex.substr(0, 2), nullptr, 16);
  return first >= 0x80 ? "00" + hex : hex;
}

// Produces sixteen random bytes as 32 hex digits. Clearing the top bit of the first byte keeps the
// serial positive, and setting 0x10 makes its first digit non-zero. The first byte therefore lies
// between 0x10 and 0x7F, and SerialTextFromHex returns the text unchanged.
std::string RandomSerialHex() {
  unsigned char b[16];
  Check(RAND_bytes(b, sizeof b), "RAND_bytes");
  b[0] &= 0x7F;  // positive
  b[0] |= 0x10;  // and of full length
  static const char *d = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : b) {
    hex += d[c >> 4];
    hex += d[c & 15];
  }
  return hex;
}

// An empty value leaves the field out. Length -1 lets OpenSSL measure the string, and position -1
// appends, so fields appear in call order.
void AddName(X509_NAME *name, const char *field, const std::string &value) {
  if (value.empty()) return;
  Check(
      X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char *>(value.c_str()), -1, -1, 0),
      "X509_NAME_add_entry");
}

// The context needs both certificates: "hash" reads the subject's public key and "keyid:always"
// reads the issuer's key identifier, so the public key must be set before this is called.
void AddExt(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) Fail(std::string("extension ") + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The value goes into an OCTET STRING inside an ASN1_TYPE. Once set, the GENERAL_NAME owns the
// type and the OID object, and the stack owns the GENERAL_NAME.
void AddOtherName(GENERAL_NAMES *names, const char *oid, const std::string &value) {
  ASN1_OCTET_STRING *octets = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char *>(value.data()),
                        static_cast<int>(value.size()));
  ASN1_TYPE *type = ASN1_TYPE_new();
  ASN1_TYPE_set(type, V_ASN1_OCTET_STRING, octets);
  GENERAL_NAME *gn = GENERAL_NAME_new();
  Check(GENERAL_NAME_set0_othername(gn, OBJ_txt2obj(oid, 1), type), "othername");
  sk_GENERAL_NAME_push(names, gn);
}

// All requested names go into one extension, and none is added when the request has no names, as
// for a CA.
void AddSubjectAltName(X509 *cert, const PedidoCertificado &pedido) {
  GENERAL_NAMES *names = sk_GENERAL_NAME_new_null();
  if (!pedido.CnpjOtherName.empty()) AddOtherName(names, "2.16.76.1.3.3", pedido.CnpjOtherName);
  if (!pedido.CpfOtherName.empty()) AddOtherName(names, "2.16.76.1.3.1", pedido.CpfOtherName);
  for (const auto &dns : pedido.DnsNames) {
    GENERAL_NAME *gn = GENERAL_NAME_new();
    ASN1_IA5STRING *s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, dns.c_str(), static_cast<int>(dns.size()));
    GENERAL_NAME_set0_value(gn, GEN_DNS, s);
    sk_GENERAL_NAME_push(names, gn);
  }
  // Only IPv4 text is accepted: inet_pton with AF_INET fills the 4-byte address, and anything else
  // throws.
  for (const auto &ip : pedido.IpAddresses) {
    unsigned char addr[4];
    if (inet_pton(AF_INET, ip.c_str(), addr) != 1) throw std::runtime_error("bad IP " + ip);
    GENERAL_NAME *gn = GENERAL_NAME_new();
    ASN1_OCTET_STRING *s = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(s, addr, 4);
    GENERAL_NAME_set0_value(gn, GEN_IPADD, s);
    sk_GENERAL_NAME_push(names, gn);
  }
  // X509_add1_ext_i2d encodes its own copy, so the stack is freed here either way.
  if (sk_GENERAL_NAME_num(names) > 0)
    Check(X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT),
          "subjectAltName");
  GENERAL_NAMES_free(names);
}

// Issues `pedido` signed by issuer/issuerKey; self-signed when issuer is null.
TestCertificate Build(const PedidoCertificado &pedido, X509 *issuer, EVP_PKEY *issuerKey,
                      std::vector<std::shared_ptr<x509_st>> chain) {
  // A key from MesmaChave is reused as is. Otherwise a new P-256 or 2048-bit RSA key is generated,
  // and the returned certificate owns it.
  auto key = pedido.MesmaChave
                 ? pedido.MesmaChave
                 : OwnKey(pedido.Key == KeyType::EcP256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
  if (!key) Fail("key generation");
  auto cert = OwnCert(X509_new());
  X509 *x = cert.get();
  Check(X509_set_version(x, 2), "version");

  // The serial text returned at the end is derived from this same hex string, not read back from
  // the certificate.
  const std::string serialHex = pedido.SerialHex.empty() ? RandomSerialHex() : pedido.SerialHex;
  BIGNUM *bn = nullptr;
  Check(BN_hex2bn(&bn, serialHex.c_str()), "serial");
  ASN1_INTEGER *serial = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  Check(X509_set_serialNumber(x, serial), "serial");
  ASN1_INTEGER_free(serial);

  // Offsets are seconds from now. With the defaults DaysBefore = 1 and DaysValid = 365, the
  // certificate runs from 86400 s ago to 31536000 s ahead, and a negative DaysValid puts notAfter
  // in the past.
  X509_gmtime_adj(X509_getm_notBefore(x), -static_cast<long>(pedido.DaysBefore) * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(pedido.DaysValid) * 86400L);

  X509_NAME *name = X509_get_subject_name(x);
  AddName(name, "C", pedido.Country);
  AddName(name, "O", pedido.Organization);
  AddName(name, "OU", pedido.OrganizationalUnit);
  AddName(name, "CN", pedido.CommonName);
  Check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name), "issuer");
  Check(X509_set_pubkey(x, key.get()), "pubkey");

  // A self-signed certificate acts as its own issuer in the extension context and gets no
  // authority key identifier.
  X509 *signer = issuer ? issuer : x;
  AddExt(x, signer, NID_subject_key_identifier, "hash");
  if (issuer) AddExt(x, signer, NID_authority_key_identifier, "keyid:always");
  if (pedido.IsCA) {
    AddExt(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(x, signer, NID_basic_constraints, "CA:FALSE");
    AddExt(x, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment,nonRepudiation");
    // Lists the enabled purposes: both flags give "serverAuth,clientAuth", and neither leaves the
    // extension out.
    std::string eku;
    if (pedido.ServerAuth) eku = "serverAuth";
    if (pedido.ClientAuth) eku += eku.empty() ? "clientAuth" : ",clientAuth";
    if (!eku.empty()) AddExt(x, signer, NID_ext_key_usage, eku.c_str());
  }
  AddSubjectAltName(x, pedido);
  // Signed with SHA-256, using the issuer's key when there is one and otherwise the certificate's
  // own key.
  if (X509_sign(x, issuerKey ? issuerKey : key.get(), EVP_sha256()) <= 0) Fail("X509_sign");
  return TestCertificate(cert, key, std::move(chain), SerialTextFromHex(serialHex));
}

}  // namespace

PedidoCertificado PedidoEmpresa(const std::string &commonName) {
  PedidoCertificado s;
  s.CommonName = commonName;
  return s;
}

PedidoCertificado PedidoServidor(const std::string &dnsName) {
  PedidoCertificado s;
  s.CommonName = dnsName;
  s.OrganizationalUnit = "Servidor de teste";
  s.Organization = "SEFAZ TESTE";
  s.DnsNames = {dnsName};
  // Only "localhost" also gets the loopback IPv4 address; any other name has just its DNS entry.
  if (dnsName == "localhost") s.IpAddresses = {"127.0.0.1"};
  s.ServerAuth = true;
  s.ClientAuth = false;
  s.Key = KeyType::EcP256;
  return s;
}

// Made once per process, on first use. Nine random bytes each pick one of 32 characters with c %
// 32, and because 256 is a multiple of 32 every character is equally likely. The result is
// "Senha-" plus 9 characters.
const std::string &TestPassword() {
  static const std::string password = [] {
    unsigned char b[9];
    Check(RAND_bytes(b, sizeof b), "RAND_bytes");
    std::string p = "Senha-";
    for (unsigned char c : b) p += "abcdefghijkmnpqrstuvwxyz23456789"[c % 32];
    return p;
  }();
  return password;
}

TestCertificate::TestCertificate(std::shared_ptr<x509_st> cert, std::shared_ptr<evp_pkey_st> key,
                                 std::vector<std::shared_ptr<x509_st>> chain,
                                 std::string serialText)
    : FCert(std::move(cert)),
      FKey(std::move(key)),
      FChain(std::move(chain)),
      FSerialText(std::move(serialText)) {}

std::string TestCertificate::CertPem() const {
  BIO *bio = BIO_new(BIO_s_mem());
  Check(PEM_write_bio_X509(bio, FCert.get()), "PEM_write_bio_X509");
  std::string r = BioText(bio);
  BIO_free(bio);
  return r;
}

std::string TestCertificate::CertDer() const {
  unsigned char *der = nullptr;
  const int n = i2d_X509(FCert.get(), &der);
  Check(n, "i2d_X509");
  std::string r(reinterpret_cast<char *>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return r;
}

std::string TestCertificate::KeyPem() const {
  BIO *bio = BIO_new(BIO_s_mem());
  Check(PEM_write_bio_PrivateKey(bio, FKey.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PrivateKey");
  std::string r = BioText(bio);
  BIO_free(bio);
  return r;
}

// Each chain certificate is wrapped in a temporary keyless TestCertificate that shares ownership,
// only to reuse CertPem.
std::string TestCertificate::ChainPem() const {
  std::string r;
  for (const auto &c : FChain) r += TestCertificate(c, nullptr, {}, "").CertPem();
  return r;
}

std::string TestCertificate::Pfx(const std::string &password, PfxFormat format,
                                 bool withChain) const {
  // The stack borrows the chain certificates; sk_X509_free below releases the stack only.
  STACK_OF(X509) *ca = sk_X509_new_null();
  if (withChain)
    for (const auto &c : FChain) sk_X509_push(ca, c.get());
  PKCS12 *p12 = nullptr;
  if (format == PfxFormat::Modern) {
    p12 = PKCS12_create(password.c_str(), "certificado de teste", FKey.get(), FCert.get(), ca, 0, 0,
                        0, 0, 0);
  } else {
    // A library context of its own with the legacy provider, so that the
    // code under test must load that provider by itself to read the file.
    static OSSL_LIB_CTX *legacy = [] {
      OSSL_LIB_CTX *ctx = OSSL_LIB_CTX_new();
      if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default"))
        Fail("legacy provider");
      return ctx;
    }();
    // Protects the certificates with 40-bit RC2 and the key with 3DES, using default iterations
    // and a MAC iteration count of 1. The library context is created on first use and kept for the
    // life of the process.
    p12 = PKCS12_create_ex(password.c_str(), "certificado de teste", FKey.get(), FCert.get(), ca,
                           NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                           PKCS12_DEFAULT_ITER, 1, 0, legacy, nullptr);
  }
  sk_X509_free(ca);
  if (!p12) Fail("PKCS12_create");
  unsigned char *der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  Check(n, "i2d_PKCS12");
  std::string r(reinterpret_cast<char *>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return r;
}

void TestCertificate::WritePem(const std::filesystem::path &certFile,
                               const std::filesystem::path &keyFile) const {
  // The certificate file gets the certificate followed by its chain, and the key file is limited
  // to owner read and write after it is written.
  std::ofstream(certFile, std::ios::binary) << CertPem() << ChainPem();
  std::ofstream(keyFile, std::ios::binary) << KeyPem();
  std::filesystem::permissions(
      keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// With IsCA set, Build gives the authority CA:TRUE and certificate and CRL signing as key usage,
// valid for 3650 days.
TestCA::TestCA(const std::string &commonName) {
  PedidoCertificado pedido;
  pedido.CommonName = commonName;
  pedido.OrganizationalUnit = "Autoridade Certificadora de Teste";
  pedido.IsCA = true;
  pedido.ClientAuth = false;
  pedido.DaysValid = 3650;
  pedido.Key = KeyType::EcP256;
  FSelf = std::make_unique<TestCertificate>(Build(pedido, nullptr, nullptr, {}));
}

TestCertificate TestCA::Issue(const PedidoCertificado &pedido) const {
  std::vector<std::shared_ptr<x509_st>> chain;
  // The chain takes its own reference with X509_up_ref, so the shared_ptr's X509_free leaves
  // FSelf's certificate alive.
  X509_up_ref(FSelf->X509());
  chain.push_back(std::shared_ptr<x509_st>(FSelf->X509(), X509_free));
  return Build(pedido, FSelf->X509(), FSelf->Key(), std::move(chain));
}

}  // namespace nfetest
