// TDFeOpenSSL: loading PKCS#12 from file and memory (old RC2-40 files too),
// the certificate data, the public-only load, hashes, signatures and HMAC.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "SecurityTestUtil.h"
#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

using sectest::CA;
using sectest::Empresa;

using sectest::MensagemDe;

std::unique_ptr<TDFeSSL> ComPFX(const std::string &pfx, const std::string &senha) {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLCryptLib(cryOpenSSL);
  ssl->SetDadosPFX(pfx);
  ssl->SetSenha(senha);
  return ssl;
}

std::string Sha1Hex(const std::string &dados) {
  unsigned char md[20];
  unsigned int n = 0;
  EVP_Digest(dados.data(), dados.size(), md, &n, EVP_sha1(), nullptr);
  std::string r;
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", md[i]);
    r += b;
  }
  return r;
}

// Writes the PFX to a temporary file and selects everything through SetSSLLib(libOpenSSL) rather
// than SetSSLCryptLib, so the full selection path must also create the OpenSSL crypto class before
// CarregarCertificado can read the file.
TEST(CertificadoTest, ArquivoPFXPreencheOsDados) {
  testsupport::TempDir tmp;
  const auto arquivo = tmp / "empresa.pfx";
  testsupport::WriteFile(arquivo, Empresa().Pfx(nfetest::TestPassword()));
  TDFeSSL ssl;
  ssl.SetSSLLib(libOpenSSL);
  ssl.SetArquivoPFX(arquivo.string());
  ssl.SetSenha(nfetest::TestPassword());
  ssl.CarregarCertificado();

  ASSERT_TRUE(ssl.CertificadoLido());
  const TDadosCertificado &d = ssl.DadosCertificado();
  EXPECT_EQ(d.NumeroSerie(), "008A1B2C3D4E5F");  // first byte >= 0x80: sign byte kept
  // SerialText from the test helper must give the same string, so the helper's serial format and
  // the component's are pinned to each other.
  EXPECT_EQ(d.NumeroSerie(), Empresa().SerialText());
  // Subject and issuer are compared as whole strings, so the attribute order (CN first) and the ",
  // " separator are part of what callers can rely on.
  EXPECT_EQ(d.SubjectName(),
            "CN=EMPRESA X:12345678000195, OU=Certificado PJ A1, O=ICP-Brasil, C=BR");
  // RazaoSocial and CNPJ are both taken from the one CN "EMPRESA X:12345678000195": the text
  // before the colon and the digits after it.
  EXPECT_EQ(d.RazaoSocial(), "EMPRESA X");
  EXPECT_EQ(d.CNPJ(), "12345678000195");
  EXPECT_EQ(d.IssuerName(),
            "CN=AC TESTE NFE RFB v1, OU=Autoridade Certificadora de Teste, O=ICP-Brasil, C=BR");
  // The expected name is shorter than the issuer CN "AC TESTE NFE RFB v1"; only this one example
  // pins how Certificadora is derived from it.
  EXPECT_EQ(d.Certificadora(), "AC TESTE NFE");
  EXPECT_EQ(d.Tipo(), tpcA1);
  // Now() + 365 with a tolerance of 1.0 treats dates as day counts; the helper issues certificates
  // for one year, and the slack covers the time between issuing and checking.
  EXPECT_NEAR(d.DataVenc(), Now() + 365, 1.0);
  // The thumbprint must equal an independent SHA-1 of the DER bytes, as uppercase hex: 20 bytes
  // give 40 characters.
  EXPECT_EQ(d.ThumbPrint(), Sha1Hex(Empresa().CertDer()));
  std::string der;
  // DERBase64 must decode back to exactly the certificate's DER bytes, and (next check) must be a
  // single line with no '\n'.
  ASSERT_TRUE(ssl::Base64Decode(d.DERBase64(), der));
  EXPECT_EQ(der, Empresa().CertDer());
  EXPECT_EQ(d.DERBase64().find('\n'), std::string::npos);

  // The file stays the source (a reload reads it again).
  EXPECT_EQ(ssl.ArquivoPFX(), arquivo.string());
  // Loading from a file does not copy the bytes into DadosPFX, so DadosPFX stays empty and the
  // file stays the only source.
  EXPECT_TRUE(ssl.DadosPFX().empty());

  // What the signer and the transport get.
  TDFeSSLCryptClass &c = ssl.SSLCryptClass();
  // The signer and transport use these raw OpenSSL handles, so after a PFX load both the
  // certificate and the private key must be non-null.
  ASSERT_NE(c.CertificadoX509(), nullptr);
  ASSERT_NE(c.ChavePrivada(), nullptr);
  EXPECT_EQ(X509_cmp(c.CertificadoX509(), Empresa().X509()), 0);
  // For this test PFX the chain list holds exactly one entry.
  EXPECT_EQ(c.CadeiaCertificados().size(), 1u);
  EXPECT_FALSE(c.Versao().empty());
}

// No explicit CarregarCertificado here: the first Cert* accessor loads the certificate, which
// flips CertificadoLido from false to true between the two checks.
TEST(CertificadoTest, LeiturasCarregamSobDemanda) {
  auto ssl = ComPFX(Empresa().Pfx(nfetest::TestPassword()), nfetest::TestPassword());
  EXPECT_FALSE(ssl->CertificadoLido());
  EXPECT_EQ(ssl->CertCNPJ(), "12345678000195");
  EXPECT_TRUE(ssl->CertificadoLido());
  EXPECT_EQ(ssl->CertRazaoSocial(), "EMPRESA X");
  EXPECT_EQ(ssl->CertNumeroSerie(), "008A1B2C3D4E5F");
  EXPECT_EQ(ssl->CertCertificadora(), "AC TESTE NFE");
  EXPECT_EQ(ssl->CertTipo(), tpcA1);
  EXPECT_GT(ssl->CertDataVenc(), Now());
  EXPECT_NE(ssl->CertSubjectName().find("CN=EMPRESA X"), std::string::npos);
  EXPECT_NE(ssl->CertIssuerName().find("CN=AC TESTE"), std::string::npos);
}

TEST(CertificadoTest, CNPJDoOtherNameIcpBrasil) {
  // Cn becomes the subject common name, Cnpj and Cpf go into the otherName fields of the request,
  // and Esperado is what CertCNPJ must return.
  struct Caso {
    const char *Cn;
    std::string Cnpj, Cpf;
    const char *Esperado;
  } casos[] = {
      // Only in subjectAltName otherName 2.16.76.1.3.3.
      {"EMPRESA SAN", "11222333000181", "", "11222333000181"},
      // CPF of the holder (2.16.76.1.3.1: birth date, CPF, more) when no CNPJ.
      {"JOAO SAN", "", "01011980111444777350000000000000000000000", "11144477735"},
      // The subject's CNPJ wins over the other-name.
      {"EMPRESA X:12345678000195", "11222333000181", "", "12345678000195"},
      {"EMPRESA NENHUM", "", "", ""},
  };
  // Each case issues a fresh certificate from the test CA with password "x", so no case sees
  // another's loaded state.
  for (const auto &c : casos) {
    nfetest::PedidoCertificado pedido = nfetest::PedidoEmpresa(c.Cn);
    pedido.CnpjOtherName = c.Cnpj;
    pedido.CpfOtherName = c.Cpf;
    auto ssl = ComPFX(CA().Issue(pedido).Pfx("x"), "x");
    // In the CPF case the value after the 8-character birth date, "11144477735", is returned; the
    // last case must return an empty string rather than throw.
    EXPECT_EQ(ssl->CertCNPJ(), c.Esperado) << c.Cn;
  }
}

TEST(CertificadoTest, PFXLegadoRC2) {
  const std::string pfx = Empresa().Pfx(nfetest::TestPassword(), nfetest::PfxFormat::Legacy);
  // The file really uses the old ciphers (the openssl tool reads it only with -legacy).
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "legado.pfx", pfx);
  testsupport::WriteFile(tmp / "senha", nfetest::TestPassword());
  // The password is passed through a file, not on the command line; the algorithm name is searched
  // in stdout and stderr together, and stderr is printed if it is not found.
  const auto info =
      testsupport::ExecutarComando("openssl pkcs12 -info -noout -legacy -in " +
                                   testsupport::Aspas((tmp / "legado.pfx").string()) +
                                   " -passin file:" + testsupport::Aspas((tmp / "senha").string()));
  EXPECT_NE((info.Saida + info.Erro).find("pbeWithSHA1And40BitRC2-CBC"), std::string::npos)
      << info.Erro;

  // The component must open the legacy file without any special setting and return the same serial
  // as the modern format.
  auto ssl = ComPFX(pfx, nfetest::TestPassword());
  ASSERT_NO_THROW(ssl->CarregarCertificado());
  EXPECT_EQ(ssl->CertNumeroSerie(), Empresa().SerialText());
  // A wrong password on the legacy format must give the same message as on the modern one, not a
  // generic parse error.
  EXPECT_EQ(MensagemDe([&] { ComPFX(pfx, "errada")->CarregarCertificado(); }),
            "Senha do certificado incorreta");
}

TEST(CertificadoTest, SenhaVaziaTambemAbre) {
  // A PFX exported with an empty password must load when Senha is also empty; the empty password
  // is not treated as a missing setting.
  auto ssl = ComPFX(Empresa().Pfx(""), "");
  EXPECT_NO_THROW(ssl->CarregarCertificado());
}

// Every failure must raise a specific message and leave the component unloaded, with a null X509
// handle in the crypto class.
TEST(CertificadoTest, FalhasDeCarga) {
  testsupport::TempDir tmp;
  const std::string pfx = Empresa().Pfx(nfetest::TestPassword());
  struct Caso {
    const char *Nome;
    std::function<void(TDFeSSL &)> Configurar;
    std::string Mensagem;
  } casos[] = {
      {"sem fonte", [](TDFeSSL &) {},
       "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
      {"senha errada",
       [&](TDFeSSL &s) {
         s.SetDadosPFX(pfx);
         s.SetSenha("errada");
       },
       "Senha do certificado incorreta"},
      {"não é PKCS#12", [](TDFeSSL &s) { s.SetDadosPFX("isto não é um pfx"); },
       "O certificado não é um PKCS#12 (.pfx) válido"},
      {"PKCS#12 cortado",
       [&](TDFeSSL &s) {
         // Half of a valid PFX with the right password is reported as an invalid PKCS#12, not as a
         // wrong password.
         s.SetDadosPFX(pfx.substr(0, pfx.size() / 2));
         s.SetSenha(nfetest::TestPassword());
       },
       "O certificado não é um PKCS#12 (.pfx) válido"},
      {"arquivo ausente", [&](TDFeSSL &s) { s.SetArquivoPFX((tmp / "nao.pfx").string()); },
       "Arquivo: " + (tmp / "nao.pfx").string() + " não encontrado"},
  };
  // A fresh component for each case means a failure in one case cannot leave state behind for the
  // next.
  for (const auto &c : casos) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    c.Configurar(ssl);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), c.Mensagem) << c.Nome;
    EXPECT_FALSE(ssl.CertificadoLido()) << c.Nome;
    EXPECT_EQ(ssl.SSLCryptClass().CertificadoX509(), nullptr) << c.Nome;
  }
}

// A failed reload after a good load must not keep the previous certificate's data.
TEST(CertificadoTest, FalhaDepoisDeCarregadoDeixaDescarregado) {
  auto ssl = ComPFX(Empresa().Pfx(nfetest::TestPassword()), nfetest::TestPassword());
  ssl->CarregarCertificado();
  // Changing the password unloads the certificate, so the next CarregarCertificado reads the PFX
  // again and fails on the new password.
  ssl->SetSenha("errada");
  EXPECT_THROW(ssl->CarregarCertificado(), EFiscalDFeException);
  EXPECT_FALSE(ssl->CertificadoLido());
  EXPECT_TRUE(ssl->DadosCertificado().NumeroSerie().empty());
}

// The public-only load takes Base64 DER and reports failure as false, not as an exception; with no
// PFX the type is unknown and there is no private key.
TEST(CertificadoTest, CertificadoPublico) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  const std::string b64 = ssl::Base64Encode(Empresa().CertDer());
  EXPECT_TRUE(ssl.CarregarCertificadoPublico(b64));
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.DadosCertificado().CNPJ(), "12345678000195");
  EXPECT_EQ(ssl.DadosCertificado().Tipo(), tpcDesconhecido);
  EXPECT_EQ(ssl.SSLCryptClass().ChavePrivada(), nullptr);
  // Base64 broken into lines, as it appears in XML, is accepted.
  EXPECT_TRUE(ssl.CarregarCertificadoPublico(b64.substr(0, 64) + "\r\n" + b64.substr(64)));
  // An empty string returns false and also drops the certificate loaded just before.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoLido());
  // Neither string yields a certificate, so both must return false rather than throw.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico("bm8gY2VydA=="));
  EXPECT_FALSE(ssl.CarregarCertificadoPublico("@@@"));
}

// --- hashes ----------------------------------------------------------------------

TEST(HashTest, DigestsConhecidos) {
  // CalcHash returns uppercase hex by default; outBase64 and outBinary change only the encoding of
  // the same digest.
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  const std::string abc = "abc";
  EXPECT_EQ(ssl.CalcHash(abc, dgstSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(ssl.CalcHash(abc, dgstSHA256),
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(ssl.CalcHash(abc, dgstMD5), "900150983CD24FB0D6963F7D28E17F72");
  // Only the length of the SHA-512 result is checked: 64 bytes as 128 hex characters.
  EXPECT_EQ(ssl.CalcHash(abc, dgstSHA512).size(), 128u);
  EXPECT_EQ(ssl.CalcHash(abc, dgstSHA1, outBase64), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(ssl.CalcHash(abc, dgstSHA1, outBinary).size(), 20u);
  // A list of lines is hashed as lines ended by CR LF.
  EXPECT_EQ(ssl.CalcHash(std::vector<std::string>{"a", "b"}, dgstSHA1),
            "72DD82EE6968B55D1833597E2D6E1638A100C2EA");
  // The istream overload must hash the same bytes as the string overload, so "abc" read from a
  // stream gives the same SHA-1 digest.
  std::istringstream stream("abc");
  EXPECT_EQ(ssl.CalcHash(&stream, dgstSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");

  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "abc.txt", "abc");
  // CalcHashArquivo reads the file's bytes and must match the in-memory digest of "abc".
  EXPECT_EQ(ssl.CalcHashArquivo((tmp / "abc.txt").string(), dgstSHA1),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(HashTest, EntradasInvalidas) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  std::istringstream vazio("");
  // The cast selects the istream* overload; a bare nullptr could also convert toward the string
  // overload.
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(static_cast<std::istream *>(nullptr), dgstSHA1); }),
            "Stream inválido");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(&vazio, dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(std::string(), dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash(std::string("abc"), dgstSHA1, ""); }), "Hash vazio");
  // With empty data and a non-empty hash, the message reports the empty data.
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash(std::string(), dgstSHA1, "00"); }), "Stream vazio");
}

// ValidarHash decides the format of the expected value itself: hex in either case, Base64, or raw
// binary are all accepted for the same digest.
TEST(HashTest, ValidarHashAceitaHexaBase64EBinario) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  const std::string abc = "abc";
  EXPECT_TRUE(ssl.ValidarHash(abc, dgstSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"));
  EXPECT_TRUE(ssl.ValidarHash(abc, dgstSHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_TRUE(ssl.ValidarHash(abc, dgstSHA1, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
  EXPECT_TRUE(ssl.ValidarHash(abc, dgstSHA1, ssl.CalcHash(abc, dgstSHA1, outBinary)));
  // Changing only the last hex digit must fail, so the comparison covers every byte.
  EXPECT_FALSE(ssl.ValidarHash(abc, dgstSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89E"));
  EXPECT_FALSE(ssl.ValidarHash(std::string("abd"), dgstSHA1, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
}

// The final argument true makes CalcHash sign the digest with the private key; the certificate is
// loaded on demand by this call.
TEST(HashTest, HashAssinadoComAChavePrivada) {
  auto ssl = ComPFX(Empresa().Pfx(nfetest::TestPassword()), nfetest::TestPassword());
  const std::string dados = "<infNFe Id=\"NFe1\">conteúdo</infNFe>";
  const std::string assinatura = ssl->CalcHash(dados, dgstSHA1, outBinary, true);  // loads
  ASSERT_EQ(assinatura.size(), 256u);                                              // RSA 2048

  // Checked independently with the certificate's public key.
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  ASSERT_EQ(
      EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(Empresa().X509())),
      1);
  EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(assinatura.data()),
                             assinatura.size(),
                             reinterpret_cast<const unsigned char *>(dados.data()), dados.size()),
            1);
  EVP_MD_CTX_free(ctx);

  // With true, ValidarHash verifies a signature instead of comparing digests, and accepts it in
  // binary or Base64.
  EXPECT_TRUE(ssl->ValidarHash(dados, dgstSHA1, assinatura, true));
  EXPECT_TRUE(
      ssl->ValidarHash(dados, dgstSHA1, ssl->CalcHash(dados, dgstSHA1, outBase64, true), true));
  EXPECT_FALSE(ssl->ValidarHash(dados + " ", dgstSHA1, assinatura, true));
  // A SHA-1 signature checked as SHA-256 must fail, so the digest choice is part of the
  // verification.
  EXPECT_FALSE(ssl->ValidarHash(dados, dgstSHA256, assinatura, true));
}

// Output is binary and is turned into uppercase hex here; the key is the second argument and the
// message the first.
TEST(HashTest, HMACSegueAsRFCs) {
  TDFeSSL ssl;  // needs no certificate class
  const auto hex = [](const std::string &s) { return ssl::HexUpper(s); };
  // 20 bytes fits inside every block; 80 and 131 bytes exceed the 64-byte block of SHA-1 and
  // SHA-256, so those keys are hashed first.
  const std::string k20(20, '\x0b'), k80(80, '\xaa'), k131(131, '\xaa');
  // RFC 2202, SHA-1 cases 1 and 6 (key longer than the block).
  EXPECT_EQ(hex(ssl.CalcHMAC("Hi There", k20, dgstSHA1)),
            "B617318655057264E28BC0B6FB378C8EF146BE00");
  EXPECT_EQ(
      hex(ssl.CalcHMAC("Test Using Larger Than Block-Size Key - Hash Key First", k80, dgstSHA1)),
      "AA4AE5E15272D00E95705637CE8A3B55ED402112");
  // RFC 4231 cases 1 and 6.
  EXPECT_EQ(hex(ssl.CalcHMAC("Hi There", k20, dgstSHA256)),
            "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
  EXPECT_EQ(
      hex(ssl.CalcHMAC("Test Using Larger Than Block-Size Key - Hash Key First", k131, dgstSHA256)),
      "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54");
  // SHA-512 works on its own 128-byte block, as RFC 4231 expects.
  EXPECT_EQ(hex(ssl.CalcHMAC("Hi There", k20, dgstSHA512)),
            "87AA7CDEA5EF619D4FF0B4241A1D6CB02379F4E2CE4EC2787AD0B30545E17CDE"
            "DAA833B7D6B8A702038B274EAEA3F4E4BE9D914EEB61F1702E696C203A126854");
  // 131 bytes also exceeds SHA-512's 128-byte block; a 64-byte block would give a different
  // result.
  EXPECT_EQ(
      hex(ssl.CalcHMAC("Test Using Larger Than Block-Size Key - Hash Key First", k131, dgstSHA512)),
      "80B24263C7C1A3EBB71493C1DD7BE8B49B46D1F41B4AEEC1121B013783F8F352"
      "6B56D037E05F2598BD0FD2215D6A1E5295E64F73F63F0AEC8B915A985D786598");
}

}  // namespace
