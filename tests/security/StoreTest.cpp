// The certificate store folder: import, list, find by serial number, and
// refusing private keys that others can read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "SecurityTestUtil.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeStoreCertificados.h"

namespace fs = std::filesystem;

namespace {

using sectest::CA;
using sectest::Empresa;

// Returns the permission bits of p, including setuid, setgid and sticky (mask 07777), so tests can
// compare against values such as 0700 exactly. The result of stat is not checked, so a missing
// path reads as 0.
unsigned Modo(const fs::path &p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

using sectest::MensagemDe;

// Each test gets a fresh temporary directory in FTmp. The store folder is a subfolder of it, which
// the tests either let the store create or create first themselves.
class StoreTest : public ::testing::Test {
protected:
  fs::path Pasta() const { return FTmp / "certificados"; }

  // Builds a component that reads this fixture's store folder through the OpenSSL back end and
  // looks for the given serial. Nothing is loaded until CarregarCertificado or
  // LerCertificadosStore is called.
  std::unique_ptr<TDFeSSL> ComponentePorSerie(const std::string &serie) const {
    auto ssl = std::make_unique<TDFeSSL>();
    ssl->SetSSLLib(libOpenSSL);
    ssl->SetStorePath(Pasta().string());
    ssl->SetNumeroSerie(serie);
    return ssl;
  }

  testsupport::TempDir FTmp;
};

// An import is expected to leave exactly two files named after the serial. The .crt holds the
// certificate followed by its issuing chain, and the .key holds the key in PEM PKCS#8 form,
// readable only by the owner.
TEST_F(StoreTest, ImportarGuardaCertificadoEChaveSoParaODono) {
  TDFeStoreCertificados store(Pasta());
  const TDadosCertificado d =
      store.Importar(Empresa().Pfx(nfetest::TestPassword()), nfetest::TestPassword());
  EXPECT_EQ(d.NumeroSerie(), "008A1B2C3D4E5F");
  EXPECT_EQ(d.CNPJ(), "12345678000195");
  EXPECT_EQ(d.Tipo(), tpcA1);

  // 0700 on the folder and 0600 on the key mean no group or other access at all.
  EXPECT_EQ(Modo(Pasta()), 0700u);
  EXPECT_EQ(Modo(Pasta() / "008A1B2C3D4E5F.key"), 0600u);
  EXPECT_TRUE(fs::exists(Pasta() / "008A1B2C3D4E5F.crt"));
  // Certificate and chain; the key only in its own file, nothing else left.
  const std::string crt = testsupport::ReadFile(Pasta() / "008A1B2C3D4E5F.crt");
  EXPECT_NE(crt.find(Empresa().CertPem()), std::string::npos);
  EXPECT_NE(crt.find(CA().CertPem()), std::string::npos);
  EXPECT_EQ(crt.find("PRIVATE KEY"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(Pasta() / "008A1B2C3D4E5F.key").find("BEGIN PRIVATE KEY"),
            std::string::npos);
  // Exactly the .crt and the .key; any temporary file left behind would make this count 3.
  EXPECT_EQ(std::distance(fs::directory_iterator(Pasta()), fs::directory_iterator()), 2);
}

// A folder that already exists with 0755 must be tightened to 0700 by the import, not only created
// that way.
TEST_F(StoreTest, PastaExistenteAbertaEhRestringida) {
  fs::create_directories(Pasta());
  fs::permissions(Pasta(), fs::perms(0755));
  TDFeStoreCertificados(Pasta()).Importar(Empresa().Pfx("x"), "x");
  EXPECT_EQ(Modo(Pasta()), 0700u);
}

TEST_F(StoreTest, ListarMostraOsDadosDeCadaCertificado) {
  TDFeStoreCertificados store(Pasta());
  // Listing a folder that was never created gives an empty list rather than an error.
  EXPECT_TRUE(store.Listar().empty());  // the folder does not exist yet
  // The serial 3A1B has a first byte below 0x80, so its serial text has no leading 00.
  nfetest::PedidoCertificado outra = nfetest::PedidoEmpresa("ALFA COMERCIO:11222333000181");
  outra.SerialHex = "3A1B";
  outra.DaysValid = 30;
  store.Importar(Empresa().Pfx("a"), "a");
  store.Importar(CA().Issue(outra).Pfx("b"), "b");

  const auto lista = store.Listar();
  ASSERT_EQ(lista.size(), 2u);
  // The list is sorted by company name, so "ALFA COMERCIO" comes before "EMPRESA X" although it
  // was imported second.
  EXPECT_EQ(lista[0].RazaoSocial(), "ALFA COMERCIO");  // by company name
  EXPECT_EQ(lista[0].NumeroSerie(), "3A1B");
  EXPECT_EQ(lista[0].CNPJ(), "11222333000181");
  // The certificate was issued with DaysValid = 30, so its expiry is expected within 1.0 of Now()
  // + 30.
  EXPECT_NEAR(lista[0].DataVenc(), Now() + 30, 1.0);
  EXPECT_EQ(lista[1].NumeroSerie(), "008A1B2C3D4E5F");
  EXPECT_EQ(lista[1].SubjectName(),
            "CN=EMPRESA X:12345678000195, OU=Certificado PJ A1, O=ICP-Brasil, C=BR");
  EXPECT_EQ(lista[1].Certificadora(), "AC TESTE NFE");
  for (const auto &d : lista) EXPECT_EQ(d.Tipo(), tpcA1);

  // The component lists the same store.
  auto ssl = ComponentePorSerie("");
  // The component reads the store folder itself and is expected to give the same order as Listar.
  ssl->LerCertificadosStore();
  ASSERT_EQ(ssl->ListaCertificados().Count(), 2u);
  EXPECT_EQ(ssl->ListaCertificados()[1].NumeroSerie(), "008A1B2C3D4E5F");
}

TEST_F(StoreTest, EncontraPelaSerieDigitadaComEspacosEMinusculas) {
  TDFeStoreCertificados(Pasta()).Importar(Empresa().Pfx("a"), "a");
  // The serial is typed with spaces and lower case; setting it is expected to normalize it to
  // "008A1B2C3D4E5F" before any lookup.
  auto ssl = ComponentePorSerie("00 8a 1b 2c 3d 4e 5f");
  EXPECT_EQ(ssl->NumeroSerie(), "008A1B2C3D4E5F");
  ssl->CarregarCertificado();
  EXPECT_TRUE(ssl->CertificadoLido());
  EXPECT_EQ(ssl->CertCNPJ(), "12345678000195");
  EXPECT_EQ(ssl->CertTipo(), tpcA1);
  ASSERT_NE(ssl->SSLCryptClass().ChavePrivada(), nullptr);
  // The stored key signs, and the certificate's public key verifies it.
  const std::string assinatura = ssl->CalcHash(std::string("dados"), dgstSHA1, outBinary, true);
  EXPECT_TRUE(ssl->ValidarHash(std::string("dados"), dgstSHA1, assinatura, true));
}

TEST_F(StoreTest, SerieAusente) {
  TDFeStoreCertificados(Pasta()).Importar(Empresa().Pfx("a"), "a");
  // "ab cd ef" is normalized to "ABCDEF" before the error message quotes it.
  auto ssl = ComponentePorSerie("ab cd ef");
  EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }),
            "Certificado Série: \"ABCDEF\", não encontrado!");
  EXPECT_FALSE(ssl->CertificadoLido());
  // A store folder that was never created: the same answer.
  ssl->SetStorePath((FTmp / "nunca-criada").string());
  ssl->SetNumeroSerie("008A1B2C3D4E5F");
  EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }),
            "Certificado Série: \"008A1B2C3D4E5F\", não encontrado!");
}

TEST_F(StoreTest, SenhaErradaNaoGravaNada) {
  TDFeStoreCertificados store(Pasta());
  // Neither a wrong password nor data that is not PKCS#12 may write anything; the empty list at
  // the end checks that no partial entry remains.
  EXPECT_EQ(MensagemDe([&] { store.Importar(Empresa().Pfx("certa"), "errada"); }),
            "Senha do certificado incorreta");
  EXPECT_EQ(MensagemDe([&] { store.Importar("lixo", "x"); }),
            "O certificado não é um PKCS#12 (.pfx) válido");
  EXPECT_TRUE(store.Listar().empty());
}

TEST_F(StoreTest, ImportaPFXLegado) {
  TDFeStoreCertificados store(Pasta());
  // The PFX is made in its own OpenSSL library context with the legacy provider. The import
  // succeeds only if the code under test makes those algorithms available itself.
  const auto d = store.Importar(Empresa().Pfx("velha", nfetest::PfxFormat::Legacy), "velha");
  EXPECT_EQ(d.NumeroSerie(), Empresa().SerialText());
  auto ssl = ComponentePorSerie(Empresa().SerialText());
  EXPECT_NO_THROW(ssl->CarregarCertificado());
}

TEST_F(StoreTest, ChaveLegivelPorOutrosEhRecusada) {
  TDFeStoreCertificados(Pasta()).Importar(Empresa().Pfx("a"), "a");
  const fs::path chave = Pasta() / "008A1B2C3D4E5F.key";
  // Each of these modes gives the group or others read or write access, so loading must fail. The
  // message quotes the mode formatted with %04o: for example, 0644 gives "(permissões 0644)". It
  // also names chmod 600 with the full key path.
  for (unsigned modo : {0644u, 0640u, 0604u, 0660u, 0620u}) {
    fs::permissions(chave, fs::perms(modo));
    auto ssl = ComponentePorSerie("008A1B2C3D4E5F");
    const std::string msg = MensagemDe([&] { ssl->CarregarCertificado(); });
    char esperado[40];
    std::snprintf(esperado, sizeof esperado, "(permissões %04o)", modo);
    EXPECT_NE(msg.find("pode ser acessado por outros usuários " + std::string(esperado)),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("chmod 600 " + chave.string()), std::string::npos) << msg;
    EXPECT_FALSE(ssl->CertificadoLido());
  }
  // Owner-only modes, with or without write permission, are accepted.
  for (unsigned modo : {0600u, 0400u}) {
    fs::permissions(chave, fs::perms(modo));
    auto ssl = ComponentePorSerie("008A1B2C3D4E5F");
    EXPECT_NO_THROW(ssl->CarregarCertificado()) << std::oct << modo;
  }
}

TEST_F(StoreTest, ChaveQueEhLinkSimbolicoEhRecusada) {
  TDFeStoreCertificados(Pasta()).Importar(Empresa().Pfx("a"), "a");
  const fs::path chave = Pasta() / "008A1B2C3D4E5F.key";
  // The real key moves out of the folder and a symbolic link takes its place. The target keeps its
  // owner-only mode through the rename, so only the link itself can be the reason for the refusal.
  fs::rename(chave, FTmp / "outra.key");
  fs::create_symlink(FTmp / "outra.key", chave);
  auto ssl = ComponentePorSerie("008A1B2C3D4E5F");
  EXPECT_NE(MensagemDe([&] { ssl->CarregarCertificado(); }).find("link simbólico"),
            std::string::npos);
}

TEST_F(StoreTest, ChaveAusenteOuDeOutroCertificado) {
  TDFeStoreCertificados store(Pasta());
  store.Importar(Empresa().Pfx("a"), "a");
  const fs::path chave = Pasta() / "008A1B2C3D4E5F.key";
  // Without its .key file the certificate still lists, but its type becomes tpcDesconhecido
  // instead of tpcA1.
  fs::remove(chave);
  auto ssl = ComponentePorSerie("008A1B2C3D4E5F");
  EXPECT_NE(MensagemDe([&] { ssl->CarregarCertificado(); }).find("não encontrada"),
            std::string::npos);
  EXPECT_EQ(store.Listar().at(0).Tipo(), tpcDesconhecido);

  // Another certificate's key under this name does not pass for it.
  nfetest::PedidoCertificado outra = nfetest::PedidoEmpresa("OUTRA:11222333000181");
  outra.SerialHex = "01";
  store.Importar(CA().Issue(outra).Pfx("b"), "b");
  // The key of serial 01 is copied under this certificate's key name and set to 0600. The
  // permission check then passes, and the loader has to notice that the key does not match the
  // certificate.
  fs::copy_file(Pasta() / "01.key", chave);
  fs::permissions(chave, fs::perms(0600));
  EXPECT_NE(MensagemDe([&] { ssl->CarregarCertificado(); }).find("não corresponde"),
            std::string::npos);
}

TEST_F(StoreTest, ReimportarSubstituiERemoverApaga) {
  TDFeStoreCertificados store(Pasta());
  store.Importar(Empresa().Pfx("a"), "a");
  // The same certificate again, as a legacy PFX under another password, replaces the first entry
  // instead of adding a second one.
  store.Importar(Empresa().Pfx("b", nfetest::PfxFormat::Legacy), "b");
  EXPECT_EQ(store.Listar().size(), 1u);
  // Remover returns false for a serial that is not stored. It accepts the same spaced, lower-case
  // form as the component, and removal also deletes the key file.
  EXPECT_FALSE(store.Remover("ff"));
  EXPECT_TRUE(store.Remover("00 8a 1b 2c 3d 4e 5f"));
  EXPECT_TRUE(store.Listar().empty());
  EXPECT_FALSE(fs::exists(Pasta() / "008A1B2C3D4E5F.key"));
}

TEST_F(StoreTest, OutraEmpresaComAMesmaSerieSoComSubstituir) {
  TDFeStoreCertificados store(Pasta());
  store.Importar(Empresa().Pfx("a"), "a");
  // Another authority gave another company the same serial number.
  const nfetest::TestCA outraAC("AC OUTRA RFB v2");
  nfetest::PedidoCertificado pedido = nfetest::PedidoEmpresa("OUTRA LTDA:11222333000181");
  // SerialHex "8A1B2C3D4E5F" has first byte 0x8A, which is at least 0x80, so its serial text
  // becomes "008A1B2C3D4E5F". That matches the stored company's serial, as the ASSERT checks.
  pedido.SerialHex = "8A1B2C3D4E5F";
  const nfetest::TestCertificate outra = outraAC.Issue(pedido);
  ASSERT_EQ(outra.SerialText(), Empresa().SerialText());

  EXPECT_EQ(MensagemDe([&] { store.Importar(outra.Pfx("b"), "b"); }),
            "Já existe na pasta de certificados outro certificado com a série "
            "\"008A1B2C3D4E5F\" (CN=EMPRESA X:12345678000195, OU=Certificado PJ A1, "
            "O=ICP-Brasil, C=BR). Para trocá-lo por CN=OUTRA LTDA:11222333000181, "
            "OU=Certificado PJ A1, O=ICP-Brasil, C=BR, importe com: nfe certificado importar "
            "--substituir");
  // The first company's key is still the one the serial number finds.
  auto ssl = ComponentePorSerie(Empresa().SerialText());
  ssl->CarregarCertificado();
  EXPECT_EQ(ssl->CertCNPJ(), "12345678000195");

  // Passing true as the third argument replaces the stored entry, and a new component then finds
  // the second company's key under the same serial.
  EXPECT_EQ(store.Importar(outra.Pfx("b"), "b", true).CNPJ(), "11222333000181");
  ssl = ComponentePorSerie(Empresa().SerialText());
  ssl->CarregarCertificado();
  EXPECT_EQ(ssl->CertCNPJ(), "11222333000181");
}

TEST_F(StoreTest, ChaveQueNaoEhRSAEhRecusadaNaImportacao) {
  nfetest::PedidoCertificado pedido = nfetest::PedidoEmpresa();
  pedido.SerialHex = "0ECC";
  // An EC P-256 key must be refused at import time, with nothing written to the folder.
  pedido.Key = nfetest::KeyType::EcP256;
  TDFeStoreCertificados store(Pasta());
  EXPECT_EQ(MensagemDe([&] { store.Importar(CA().Issue(pedido).Pfx("a"), "a"); }),
            "A chave do certificado série \"0ECC\" é EC: a assinatura das notas exige uma "
            "chave RSA. Certificado não importado");
  EXPECT_TRUE(store.Listar().empty());
}

TEST(StorePastaPadraoTest, SegueXdgEHome) {
  // XDG_DATA_HOME is saved to be restored at the end; when it was not set before, the unsetenv
  // below already leaves it that way.
  const char *xdg = std::getenv("XDG_DATA_HOME");
  const std::string xdgAntes = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", "/dados/usuario", 1);
  EXPECT_EQ(TDFeStoreCertificados::PastaPadrao(), fs::path("/dados/usuario/nfe/certificados"));
  unsetenv("XDG_DATA_HOME");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // HOME may be missing, so the home-based path is checked only when it is set.
  if (!home.empty()) {
    EXPECT_EQ(TDFeStoreCertificados::PastaPadrao(),
              fs::path(home) / ".local/share/nfe/certificados");
  }
  // The local-machine location depends on neither variable.
  EXPECT_EQ(TDFeStoreCertificados::PastaPadrao(slLocalMachine),
            fs::path("/var/lib/nfe/certificados"));
  if (xdg) setenv("XDG_DATA_HOME", xdgAntes.c_str(), 1);
}

}  // namespace
