// The program's trust in tax-authority servers, checked offline against the
// chains the SEFAZ hosts really sent (captured up to 2026-08-16), at that
// date: with the system authorities plus the ICP-Brasil bundle built into the
// program, every chain verifies for its own host name; with the system's
// alone, the ICP-Brasil ones do not (those under public CAs still do).
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/security/AutoridadesConfiaveis.h"
#include "nfe/security/OpenSSLUtil.h"

namespace fs = std::filesystem;

namespace {

// 2026-08-16T00:00:00Z, the capture date.
constexpr time_t DataCaptura = 1786838400;

void LiberarPilha(STACK_OF(X509) * pilha) {
  sk_X509_free(pilha);  // the certificates stay with their owners
}
using StackX509Ptr = TPonteiroC<STACK_OF(X509), LiberarPilha>;
using StoreCtxPtr = TPonteiroC<X509_STORE_CTX, X509_STORE_CTX_free>;

struct TCadeia {
  std::string Host;
  std::vector<ssl::X509Ptr> Certificados;  // leaf first, as the server sent them
};

std::vector<TCadeia> Cadeias() {
  std::vector<TCadeia> r;
  const fs::path pasta = testsupport::SharedDir() / "ca" / "sefaz-server-chains-2026-08";
  for (const auto &e : fs::directory_iterator(pasta)) {
    if (e.path().extension() != ".pem") continue;
    TCadeia c;
    c.Host = e.path().stem().string();
    c.Certificados = ssl::LerCertificados(testsupport::ReadFile(e.path()));
    r.push_back(std::move(c));
  }
  return r;
}

// Empty when the chain verifies for its host, as a TLS server's, at the
// capture date, against `confiaveis`; else OpenSSL's reason.
std::string Verificar(X509_STORE *confiaveis, const TCadeia &cadeia) {
  StackX509Ptr resto(sk_X509_new_null());
  for (std::size_t i = 1; i < cadeia.Certificados.size(); ++i)
    sk_X509_push(resto.get(), cadeia.Certificados[i].get());
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (X509_STORE_CTX_init(ctx.get(), confiaveis, cadeia.Certificados.front().get(), resto.get()) !=
      1)
    return "X509_STORE_CTX_init falhou";
  X509_VERIFY_PARAM *p = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_time(p, DataCaptura);
  X509_VERIFY_PARAM_set_purpose(p, X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM_set1_host(p, cadeia.Host.c_str(), 0);
  const bool ok = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  return ok ? "" : X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
}

bool EmitidaPelaICPBrasil(const TCadeia &cadeia) {
  std::string todos;
  for (const auto &c : cadeia.Certificados) {
    char nome[512] = "";
    X509_NAME_oneline(X509_get_issuer_name(c.get()), nome, sizeof nome);
    todos += nome;
  }
  return todos.find("O=ICP-Brasil") != std::string::npos;
}

TEST(ConfiancaServidores, CadeiasDaSefazVerificamComOPacoteDoPrograma) {
  const std::vector<TCadeia> cadeias = Cadeias();
  ASSERT_EQ(cadeias.size(), 38u);

  ssl::X509StorePtr programa = ssl::StoreConfiavel("");
  std::string arquivo, pasta;
  ssl::AutoridadesDoSistema(arquivo, pasta);
  ASSERT_FALSE(arquivo.empty() && pasta.empty()) << "libcurl sem autoridades do sistema";
  ssl::X509StorePtr sistema(X509_STORE_new());
  if (!arquivo.empty()) X509_STORE_load_file(sistema.get(), arquivo.c_str());
  if (!pasta.empty()) X509_STORE_load_path(sistema.get(), pasta.c_str());
  ERR_clear_error();

  int icpBrasil = 0;
  for (const TCadeia &c : cadeias) {
    SCOPED_TRACE(c.Host);
    EXPECT_EQ(Verificar(programa.get(), c), "");
    const std::string soSistema = Verificar(sistema.get(), c);
    if (EmitidaPelaICPBrasil(c)) {
      ++icpBrasil;
      EXPECT_NE(soSistema, "") << "a cadeia ICP-Brasil não deveria verificar sem o pacote";
    } else {
      EXPECT_EQ(soSistema, "");
    }
  }
  EXPECT_EQ(icpBrasil, 30);
}

TEST(ConfiancaServidores, NomeDeOutroServidorNaoVerifica) {
  // Host name verification stays on: a good chain presented for another
  // host is refused.
  std::vector<TCadeia> cadeias = Cadeias();
  ASSERT_FALSE(cadeias.empty());
  ssl::X509StorePtr programa = ssl::StoreConfiavel("");
  TCadeia &c = cadeias.front();
  c.Host = "sefaz.example.com";
  EXPECT_NE(Verificar(programa.get(), c), "");
}

}  // namespace
