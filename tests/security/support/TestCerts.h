// Throw-away certificates for tests: a test CA issues company (client),
// server and other certificates with ICP-Brasil-style subjects, generated at
// run time with the OpenSSL C API.  Nothing secret is stored anywhere.
//
//   nfetest::TestCA ca;                                  // "AC TESTE NFE RFB v1"
//   auto empresa = ca.Issue(nfetest::PedidoEmpresa());      // CN=EMPRESA X:12345678000195
//   std::string pfx = empresa.Pfx(nfetest::TestPassword()); // PKCS#12 blob
//   auto servidor = ca.Issue(nfetest::PedidoServidor());      // localhost / 127.0.0.1
//
// Handles (x509_st*, evp_pkey_st*) are OpenSSL's X509* and EVP_PKEY*, owned
// by the object that returns them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct x509_st;
struct evp_pkey_st;

namespace nfetest {

enum class KeyType {
  Rsa2048,  // what ICP-Brasil A1 certificates carry; needed for RSA-SHA1 signatures
  EcP256,   // quick to generate: test CAs and servers
};

struct PedidoCertificado {
  // Subject, written C, O, OU, CN (shown CN first); empty parts are left out.
  std::string CommonName = "EMPRESA X:12345678000195";
  std::string OrganizationalUnit = "Certificado PJ A1";
  std::string Organization = "ICP-Brasil";
  std::string Country = "BR";
  // subjectAltName other-names of ICP-Brasil (OCTET STRING values):
  // 2.16.76.1.3.3 = company CNPJ, 2.16.76.1.3.1 = birth date + CPF + ...
  std::string CnpjOtherName;
  std::string CpfOtherName;
  // subjectAltName names for servers.
  std::vector<std::string> DnsNames;
  std::vector<std::string> IpAddresses;
  // Hexadecimal serial; empty = 16 random bytes.
  std::string SerialHex;
  // Validity: from DaysBefore days ago to DaysValid days from now (negative
  // DaysValid gives an expired certificate).
  int DaysValid = 365;
  int DaysBefore = 1;
  bool ServerAuth = false;
  bool ClientAuth = true;
  bool IsCA = false;
  KeyType Key = KeyType::Rsa2048;
  // The key of another certificate instead of a new one (two certificates of
  // one key: a signature made under one verifies under the other).
  std::shared_ptr<evp_pkey_st> MesmaChave;
};

// A company certificate "EMPRESA X:<cnpj>" for client authentication.
PedidoCertificado PedidoEmpresa(const std::string &commonName = "EMPRESA X:12345678000195");
// A server certificate (EC key) for localhost and 127.0.0.1 (or the given name).
PedidoCertificado PedidoServidor(const std::string &dnsName = "localhost");

// A password made up for this process (never a fixed one in the sources).
const std::string &TestPassword();

enum class PfxFormat {
  Modern,  // OpenSSL 3 defaults: AES-256-CBC, PBKDF2, SHA-256 MAC
  Legacy,  // RC2-40 certificates, 3DES key, SHA-1 MAC (as old Windows exports)
};

class TestCertificate {
public:
  TestCertificate(std::shared_ptr<x509_st> cert, std::shared_ptr<evp_pkey_st> key,
                  std::vector<std::shared_ptr<x509_st>> chain, std::string serialText);

  std::string CertPem() const;
  std::string CertDer() const;
  std::string KeyPem() const;  // unencrypted PKCS#8
  // The issuing chain (without this certificate), PEM.
  std::string ChainPem() const;
  // PKCS#12 with key, certificate and (optionally) the chain.
  std::string Pfx(const std::string &password, PfxFormat format = PfxFormat::Modern,
                  bool withChain = true) const;
  // Serial number as the certificate store writes it: the serial's bytes
  // in upper-case hex, with a leading 00 when the first byte is >= 0x80.
  const std::string &SerialText() const { return FSerialText; }

  x509_st *X509() const { return FCert.get(); }
  evp_pkey_st *Key() const { return FKey.get(); }

  void WritePem(const std::filesystem::path &certFile, const std::filesystem::path &keyFile) const;

private:
  std::shared_ptr<x509_st> FCert;
  std::shared_ptr<evp_pkey_st> FKey;
  std::vector<std::shared_ptr<x509_st>> FChain;
  std::string FSerialText;
};

// A self-signed CA with an EC key.
class TestCA {
public:
  explicit TestCA(const std::string &commonName = "AC TESTE NFE RFB v1");
  TestCertificate Issue(const PedidoCertificado &pedido) const;
  const TestCertificate &Certificate() const { return *FSelf; }
  std::string CertPem() const { return FSelf->CertPem(); }

private:
  std::unique_ptr<TestCertificate> FSelf;
};

}  // namespace nfetest
