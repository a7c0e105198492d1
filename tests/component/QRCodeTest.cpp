// The component's NFC-e QR code and consultation address: table keys per
// QR-code version, the manual's examples through the component, the warning
// for a missing CSC, the CSC kept out of every log line and error, the
// table's errors, and the signature of version 3.00 checked with the
// certificate's public key by the openssl program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "ExemplosManualQRCode.h"
#include "NotaArquivoTestUtil.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/NFeW.h"

namespace {

using notasteste::CBaseManual;
using notasteste::CChaveOffline;
using notasteste::CChaveOnline;
using notasteste::CCSCManual;
using notasteste::CDigestManual;

// MT keys (state 51), production, offline (position 35 = 9) and online.
constexpr const char *CChaveMTOffline = "51261211222333000181650010000012349123456780";
// This key differs from the offline one only at position 35 (1 instead of 9) and in its last
// digit.
constexpr const char *CChaveMTOnline = "51261211222333000181650010000012341123456785";

// A table with every kind of QR key: MT with versioned and unversioned keys,
// SE and SP with the manual's portal.
constexpr const char *CTabela =
    "[NFCe_MT_P]\n"
    "URL-QRCode=https://mt.exemplo/qr\n"
    "URL-QRCode_1.00=https://mt.exemplo/qr1\n"
    "URL-QRCode_2.00=https://mt.exemplo/qr2?p=\n"
    "URL-ConsultaNFCe=https://mt.exemplo/consulta\n"
    "URL-ConsultaNFCe_2.00=https://mt.exemplo/consulta2\n"
    "URL-ConsultaNFCe_3.00=https://mt.exemplo/consulta3\n"
    "[NFCe_MT_H]\n"
    "URL-QRCode=https://mt.exemplo/qr-homologacao\n"
    "URL-ConsultaNFCe=https://mt.exemplo/consulta-homologacao\n"
    "[NFCe_SE_P]\n"
    "URL-QRCode=http://www.sefazexemplo.gov.br/nfce/qrcode?p=\n"
    "URL-ConsultaNFCe=http://www.sefazexemplo.gov.br/nfce/consulta\n"
    "[NFCe_SP_P]\n"
    "URL-QRCode=http://www.sefazexemplo.gov.br/nfce/qrcode?p=\n"
    "URL-ConsultaNFCe=http://www.sefazexemplo.gov.br/nfce/consulta\n";

// Uppercase hexadecimal SHA-1 of the text; this is the form of the trailing hash for state 28, and
// the helper recomputes the expected value.
std::string Sha1Hex(const std::string &texto) {
  return ssl::HexUpper(ssl::Digest(dgstSHA1, texto));
}

using notaarquivo::MensagemDe;

using notaarquivo::Aspas;
using notaarquivo::Executar;

// Function-local statics issue the CA and the company certificate once, and every test in the
// program then reuses them.
const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca;
  return ca;
}

const nfetest::TestCertificate &Certificado() {
  static const nfetest::TestCertificate cert =
      CA().Issue(nfetest::PedidoEmpresa("EMPRESA TESTE NFCE:11222333000181"));
  return cert;
}

class QRCodeTest : public ::testing::Test {
protected:
  // Every test starts with OpenSSL, CSC id 000001, the manual's CSC and the small MT/SE/SP table.
  // Log lines are collected in FLog so tests can inspect warnings and errors.
  void SetUp() override {
    FNFe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
    FNFe.Configuracoes().Geral().SetIdCSC("000001");
    FNFe.Configuracoes().Geral().SetCSC(CCSCManual);
    FNFe.TabelaServicos().SetParams(CTabela);
    FNFe.SetOnGerarLog([this](const std::string &m, bool &) { FLog.push_back(m); });
  }

  // Only tests that need signing call this; the others run with no certificate, which the
  // error-path and online 3.00 tests rely on.
  void CarregarCertificado() {
    FNFe.Configuracoes().Certificados().SetDadosPFX(Certificado().Pfx(nfetest::TestPassword()));
    FNFe.Configuracoes().Certificados().SetSenha(nfetest::TestPassword());
  }

  // A note of MT issued at the fixed clock for the explicit-argument calls.
  std::string QR(const char *chave, double versao = 4.00, const std::string &dest = "",
                 TTipoDestQRCode tipo = tdqDeduzir, TpcnTipoAmbiente amb = taProducao) {
    // The emission date, total 1234.5, ICMS 0 and manual digest are fixed, so only key, layout,
    // recipient, recipient type and environment vary between calls.
    return FNFe.GetURLQRCode(51, amb, chave, dest, notasteste::DataEmissao(),
                             *Currency::Parse("1234.5"), *Currency::Parse("0"), CDigestManual,
                             versao, tipo);
  }

  // Keeps only the lines with the "AVISO: " prefix that warnings carry, dropping errors and other
  // log output.
  std::vector<std::string> Avisos() const {
    std::vector<std::string> r;
    for (const auto &l : FLog)
      if (l.starts_with("AVISO: ")) r.push_back(l);
    return r;
  }

  // By declaration order, the clock is constructed before FNFe and destroyed after it.
  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
  std::vector<std::string> FLog;
};

}  // namespace

// Uses three calls with the manual's data: online for state 28, offline for state 35, and offline
// for state 28.
TEST_F(QRCodeTest, ExemplosDoManualPeloComponente) {
  const TDateTime dia2 = EncodeDateTime(2017, 8, 2, 10, 0, 0, 0);
  EXPECT_EQ(FNFe.GetURLQRCode(28, taProducao, CChaveOnline, "", dia2, *Currency::Parse("60.90"),
                              Currency(), CDigestManual, 4.00),
            std::string(CBaseManual) +
                "28170800156225000131650110000151341562040824|2|1|1|"
                "DC6AE2C2B9A992BE59679AC365E29922DE6B7511");
  // The offline example prints the digest in lower case, as the component
  // writes it for state 35.
  EXPECT_EQ(FNFe.GetURLQRCode(35, taProducao, CChaveOffline, "", dia2, *Currency::Parse("60.90"),
                              Currency(), CDigestManual, 4.00),
            std::string(CBaseManual) +
                "28170800156225000131650110000151349562040824|2|1|02|60.90|"
                "797a4759685578312f5859597a6b7357422b6650523351633530633d|1|"
                "4615A93BB0D7C4E780F8D30EE77EDD5BA55C7D66");
  // State 28 itself: upper-case digest, hash of that text.
  const std::string p =
      "28170800156225000131650110000151349562040824|2|1|02|60.90|"
      "797A4759685578312F5859597A6B7357422B6650523351633530633D|1";
  // For state 28 the digest stays upper-case hex, and the last field is the SHA-1 of the parameter
  // text followed directly by the CSC.
  EXPECT_EQ(FNFe.GetURLQRCode(28, taProducao, CChaveOffline, "", dia2, *Currency::Parse("60.90"),
                              Currency(), CDigestManual, 4.00),
            std::string(CBaseManual) + p + "|" + Sha1Hex(p + CCSCManual));
  // A CSC is configured, so none of these calls may log a warning.
  EXPECT_TRUE(Avisos().empty());
}

TEST_F(QRCodeTest, ChaveDaTabelaPorVersao) {
  struct Caso {
    TpcnVersaoQrCode configurada;
    double layout;
    const char *inicioQR;
    const char *consulta;
  };
  // Each row holds the configured QR version, the layout, the expected start of the QR address and
  // the consultation address, all from the MT production section.
  const Caso casos[] = {
      // 4.00 with the default: the 2.00 keys; the address already has "?p=".
      {veqr200, 4.00,
       "https://mt.exemplo/qr2?p=51261211222333000181650010000012341123456785|2|1|1|",
       "https://mt.exemplo/consulta2"},
      {veqr100, 4.00,
       "https://mt.exemplo/qr1?chNFe=51261211222333000181650010000012341123456785&nVersao=100",
       "https://mt.exemplo/consulta"},
      {veqr000, 4.00,
       "https://mt.exemplo/qr1?chNFe=51261211222333000181650010000012341123456785&nVersao=100",
       "https://mt.exemplo/consulta"},
      // 3.00 has no key of its own for the QR code: the highest below, 2.00.
      {veqr300, 4.00, "https://mt.exemplo/qr2?p=51261211222333000181650010000012341123456785|3|1",
       "https://mt.exemplo/consulta3"},
      // Layout 3.10: format 1.00 with the unversioned keys, whatever is set.
      {veqr200, 3.10,
       "https://mt.exemplo/qr?chNFe=51261211222333000181650010000012341123456785&nVersao=100",
       "https://mt.exemplo/consulta"},
      {veqr300, 3.10,
       "https://mt.exemplo/qr?chNFe=51261211222333000181650010000012341123456785&nVersao=100",
       "https://mt.exemplo/consulta"},
  };
  // SCOPED_TRACE labels any failure with the configured version and the layout of that row.
  for (const auto &c : casos) {
    SCOPED_TRACE(VersaoQrCodeToStr(c.configurada) + " / " + std::to_string(c.layout));
    FNFe.Configuracoes().Geral().SetVersaoQRCode(c.configurada);
    // Only the start is compared, because the tail holds the hash, which depends on the other
    // fixed inputs.
    const std::string qr = QR(CChaveMTOnline, c.layout);
    EXPECT_TRUE(qr.starts_with(c.inicioQR)) << qr;
    EXPECT_EQ(FNFe.GetURLConsultaNFCe(51, taProducao, c.layout), c.consulta);
    // Below layout 4.00 the format-1.00 query carries the token id 000001 and the hash parameter.
    if (c.layout < 4.00) {
      EXPECT_NE(qr.find("&cIdToken=000001&cHashQRCode="), std::string::npos);
    }
  }
  // The environment chooses the section (MT_H has only unversioned keys).
  FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr200);
  // Homologation selects NFCe_MT_H, whose only QR key is unversioned and lacks "?p=". The result
  // has it, and the environment field is 2.
  const std::string hom = QR(CChaveMTOnline, 4.00, "", tdqDeduzir, taHomologacao);
  EXPECT_TRUE(hom.starts_with("https://mt.exemplo/qr-homologacao?p=" + std::string(CChaveMTOnline) +
                              "|2|2|1|"))
      << hom;
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(51, taHomologacao, 4.00),
            "https://mt.exemplo/consulta-homologacao");
}

TEST_F(QRCodeTest, EnderecosDoArquivoEmbutidoParaOs27Estados) {
  // The built-in table against the official list of portal addresses.
  TFiscalNFe nfe;
  // This separate component has no CTabela, so its addresses come from the built-in table.
  nfe.Configuracoes().Geral().SetIdCSC("1");
  nfe.Configuracoes().Geral().SetCSC("CSC-DE-TESTE-0123456789");
  std::map<std::string, std::string> oficial;
  // Rows with five fields and model 65 are indexed by state, environment and service name,
  // matching the prefix built below from Sigla and EnumToStr.
  std::istringstream csv(
      testsupport::ReadFile(testsupport::SharedDir() / "endpoints" / "endpoints.csv"));
  for (std::string linha; std::getline(csv, linha);) {
    const auto campos = str::Split(str::Trim(linha), ',');
    if (campos.size() == 5 && campos[1] == "65")
      oficial[campos[0] + campos[2] + campos[3]] = campos[4];
  }
  int conferidos = 0;
  for (const auto &uf : TabelaUF()) {
    for (TpcnTipoAmbiente amb : {taProducao, taHomologacao}) {
      const std::string prefixo = std::string(uf.Sigla) + EnumToStr(amb);
      // Pairs without an official QR address are skipped, and the final count of 54 requires both
      // environments for each of the 27 states.
      if (!oficial.contains(prefixo + "NfeConsultaQR")) continue;
      SCOPED_TRACE(prefixo);
      const std::string base = oficial[prefixo + "NfeConsultaQR"];
      const std::string qr =
          nfe.GetURLQRCode(uf.Codigo, amb, CChaveMTOnline, "", notasteste::DataEmissao(),
                           Currency(10), Currency(), CDigestManual, 4.00);
      // Everything before the key must equal the official address, with "?p=" appended when the
      // official one lacks it.
      EXPECT_EQ(qr.substr(0, qr.find(CChaveMTOnline)),
                base + (base.find("?p=") == std::string::npos ? "?p=" : ""));
      EXPECT_EQ(nfe.GetURLConsultaNFCe(uf.Codigo, amb, 4.00), oficial[prefixo + "urlChave"]);
      ++conferidos;
    }
  }
  EXPECT_EQ(conferidos, 54);
}

TEST_F(QRCodeTest, EstadoForaDos27LevantaOErroDaTabela) {
  // Codes missing from the state table, including 0 and negatives, make both methods raise the
  // table's "UF não pode ser vazia" error.
  for (int cUF : {90, 91, 0, 99, -1}) {
    EXPECT_EQ(MensagemDe([&] {
                FNFe.GetURLQRCode(cUF, taProducao, CChaveMTOnline, "", notasteste::DataEmissao(),
                                  Currency(1), Currency(), CDigestManual, 4.00);
              }),
              "UF não pode ser vazia")
        << cUF;
    EXPECT_EQ(MensagemDe([&] { FNFe.GetURLConsultaNFCe(cUF, taProducao, 4.00); }),
              "UF não pode ser vazia")
        << cUF;
  }
  // A state without a section in the table.
  EXPECT_EQ(MensagemDe([&] { FNFe.GetURLConsultaNFCe(13, taProducao, 4.00); }),
            "Sessão \"NFCe_AM_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
}

TEST_F(QRCodeTest, CSCVazioAvisaACadaUso) {
  // With an empty CSC, versions 2.00 and 1.00 still produce a QR code that is identical across
  // calls. Each call logs its own warning naming the key.
  FNFe.Configuracoes().Geral().SetCSC("");
  for (TpcnVersaoQrCode versao : {veqr200, veqr100}) {
    SCOPED_TRACE(VersaoQrCodeToStr(versao));
    FLog.clear();
    FNFe.Configuracoes().Geral().SetVersaoQRCode(versao);
    const std::string primeiro = QR(CChaveMTOffline);
    const std::string segundo = QR(CChaveMTOffline);
    EXPECT_EQ(primeiro, segundo);
    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 2u);
    for (const auto &aviso : avisos) {
      EXPECT_TRUE(aviso.starts_with("AVISO: CSC não configurado")) << aviso;
      EXPECT_NE(aviso.find(CChaveMTOffline), std::string::npos) << aviso;
      EXPECT_NE(aviso.find("rejeitado pela SEFAZ"), std::string::npos) << aviso;
    }
    // A complete text, hashed with the substitute code.
    const std::string identificador = IdentificadorCSCQRCode("000001", versao == veqr100);
    // Setting the code that CodigoSubstitutoCSC derives from the key and identifier reproduces the
    // earlier output with no warning. The identifier form depends on whether the version is 1.00.
    FNFe.Configuracoes().Geral().SetCSC(CodigoSubstitutoCSC(CChaveMTOffline, identificador));
    FLog.clear();
    EXPECT_EQ(QR(CChaveMTOffline), primeiro);
    EXPECT_TRUE(Avisos().empty());
    // Clears the CSC again so the next version starts from the empty-CSC state.
    FNFe.Configuracoes().Geral().SetCSC("");
  }
  // Version 3.00 does not use the CSC: no warning.
  FLog.clear();
  FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr300);
  // The online 3.00 form carries only the key, version 3 and environment 1.
  EXPECT_EQ(QR(CChaveMTOnline), "https://mt.exemplo/qr2?p=" + std::string(CChaveMTOnline) + "|3|1");
  EXPECT_TRUE(Avisos().empty());
}

TEST_F(QRCodeTest, OCSCNuncaApareceEmLogOuErro) {
  const std::string segredo = "CSC-SECRETO-QR-7f3a9c21d0";
  FNFe.Configuracoes().Geral().SetCSC(segredo);
  std::vector<std::string> textos;
  // guardar stores whatever MensagemDe returns for f, while the calls that succeed also push their
  // own result, so outputs and error texts all land in textos.
  auto guardar = [&](const std::function<void()> &f) { textos.push_back(MensagemDe(f)); };

  // Three versions times two keys times four calls yields at least 24 texts. All of them, and
  // every log line, are searched for part of the secret.
  for (TpcnVersaoQrCode versao : {veqr100, veqr200, veqr300}) {
    FNFe.Configuracoes().Geral().SetVersaoQRCode(versao);
    for (const char *chave : {CChaveMTOnline, CChaveMTOffline}) {
      guardar([&] { textos.push_back(QR(chave)); });
      guardar([&] { textos.push_back(FNFe.GetURLConsultaNFCe(51, taProducao, 4.00)); });
      guardar([&] {
        // Code 90 fails the state check, and code 13 fails the section lookup, so both run error
        // paths while the secret is set.
        FNFe.GetURLQRCode(90, taProducao, chave, "", 0, Currency(), Currency(), "", 4.00);
      });
      guardar([&] {
        FNFe.GetURLQRCode(13, taProducao, chave, "", 0, Currency(), Currency(), "", 4.00);
      });
    }
  }
  // Version 3.00 offline without a certificate fails through the error path.
  EXPECT_TRUE(std::any_of(textos.begin(), textos.end(), [](const std::string &t) {
    return t.starts_with("Falha ao assinar o QR Code versão 3.00 da NFC-e");
  }));
  EXPECT_TRUE(std::any_of(FLog.begin(), FLog.end(),
                          [](const std::string &l) { return l.starts_with("ERRO: "); }));
  EXPECT_GE(textos.size(), 24u);
  for (const auto &t : textos) EXPECT_EQ(t.find("SECRETO"), std::string::npos) << t;
  for (const auto &l : FLog) EXPECT_EQ(l.find("SECRETO"), std::string::npos) << l;
}

TEST_F(QRCodeTest, Versao300OfflineAssinadaComOCertificado) {
  CarregarCertificado();
  FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr300);
  FNFe.Configuracoes().Geral().SetCSC("");
  struct Caso {
    const char *dest;
    TTipoDestQRCode tipo;
    const char *parametros67;
  };
  // These are the expected last recipient fields of the signed text. No recipient gives "|", 11
  // digits are deduced as type 2, 14 digits as type 1, and tdqEstrangeiro forces type 3 without
  // the identifier.
  const Caso casos[] = {{"", tdqDeduzir, "|"},
                        {"12345678909", tdqDeduzir, "2|12345678909"},
                        {"11222333000181", tdqDeduzir, "1|11222333000181"},
                        {"X1234", tdqEstrangeiro, "3|"}};
  const auto pem = FTmp / "cert.pem";
  const auto chave = FTmp / "chave.pem";
  Certificado().WritePem(pem, chave);
  const auto publica = FTmp / "publica.pem";
  // The openssl program extracts the certificate's public key as PEM; exit status 0 and the PEM
  // header show the file is usable.
  ASSERT_EQ(Executar("openssl x509 -in " + Aspas(pem.string()) + " -pubkey -noout -out " +
                     Aspas(publica.string())),
            0);
  ASSERT_TRUE(testsupport::ReadFile(publica).starts_with("-----BEGIN PUBLIC KEY-----"));
  // A key of another certificate must not verify.
  const auto outra = FTmp / "outra.pem";
  {
    // A second certificate from the same CA supplies a public key that must reject every signature
    // made here.
    const auto c = CA().Issue(nfetest::PedidoEmpresa("OUTRA EMPRESA:99888777000190"));
    c.WritePem(FTmp / "outro.pem", FTmp / "outra-chave.pem");
    ASSERT_EQ(Executar("openssl x509 -in " + Aspas((FTmp / "outro.pem").string()) +
                       " -pubkey -noout -out " + Aspas(outra.string())),
              0);
    ASSERT_TRUE(testsupport::ReadFile(outra).starts_with("-----BEGIN PUBLIC KEY-----"));
  }
  for (const auto &c : casos) {
    SCOPED_TRACE(c.dest);
    const std::string qr = QR(CChaveMTOffline, 4.00, c.dest, c.tipo);
    // The signed text is the key, version 3, environment 1, then 10 and the total with two
    // decimals, then the recipient fields; the base64 signature follows the last "|".
    const std::string assinado = std::string(CChaveMTOffline) + "|3|1|10|1234.50|" + c.parametros67;
    const std::string inicio = "https://mt.exemplo/qr2?p=" + assinado + "|";
    ASSERT_TRUE(qr.starts_with(inicio)) << qr;
    const std::string base64 = qr.substr(inicio.size());
    // The tail may hold only base64 characters, and must decode to 256 bytes.
    EXPECT_EQ(base64.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    std::string assinatura;
    ASSERT_TRUE(ssl::Base64Decode(base64, assinatura));
    EXPECT_EQ(assinatura.size(), 256u);  // RSA 2048

    testsupport::WriteFile(FTmp / "dados.txt", assinado);
    // The copy with one extra character must fail verification, and so must the original data
    // under the other certificate's key.
    testsupport::WriteFile(FTmp / "dados-alterados.txt", assinado + "0");
    testsupport::WriteFile(FTmp / "assinatura.bin", assinatura);
    auto verificar = [&](const std::filesystem::path &dados,
                         const std::filesystem::path &chavePub) {
      // openssl dgst exits with 0 only when the SHA-1 signature matches the data under the given
      // public key.
      return Executar("openssl dgst -sha1 -verify " + Aspas(chavePub.string()) + " -signature " +
                      Aspas((FTmp / "assinatura.bin").string()) + " " + Aspas(dados.string()));
    };
    EXPECT_EQ(verificar(FTmp / "dados.txt", publica), 0);
    EXPECT_NE(verificar(FTmp / "dados-alterados.txt", publica), 0);
    EXPECT_NE(verificar(FTmp / "dados.txt", outra), 0);
  }
  EXPECT_TRUE(Avisos().empty());
}

TEST_F(QRCodeTest, Versao300OnlineNaoPrecisaDeCertificado) {
  FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr300);
  // Online 3.00 ignores the recipient and needs no certificate, and nothing at all is logged, not
  // even a warning.
  EXPECT_EQ(QR(CChaveMTOnline, 4.00, "12345678909"),
            "https://mt.exemplo/qr2?p=" + std::string(CChaveMTOnline) + "|3|1");
  EXPECT_TRUE(FLog.empty());
}

TEST_F(QRCodeTest, PelaNota) {
  CarregarCertificado();
  // Notes of SP in homologation, from the built-in table.
  FNFe.TabelaServicos().SetParams("");
  FNFe.Configuracoes().Geral().SetIdCSC("2");
  struct Caso {
    const char *nome;
    std::function<void(TNFe &)> preparar;
    const char *parametros67;
  };
  const Caso casos[] = {
      {"anônimo", [](TNFe &) {}, "|"},
      {"CPF", [](TNFe &n) { n.Dest.CNPJCPF = "12345678909"; }, "2|12345678909"},
      {"estrangeiro", [](TNFe &n) { n.Dest.idEstrangeiro = "AB123456"; }, "3|"},
  };
  for (const auto &c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case rebuilds the note and clears its recipient before the case sets a CPF or a foreign
    // id.
    TNFe nota = notasteste::NFCeSimplesNacional();  // offline, SP, homologation
    nota.Dest = TDest();
    c.preparar(nota);
    // Gives the note a DigestValue that the version 2.00 hash then uses.
    notasteste::AssinaturaFicticia(nota);
    TNFeW w(nota);
    w.GerarXml();  // sets infNFe.ID
    const std::string chave = ApenasNumerosChave(nota.infNFe.ID);
    ASSERT_EQ(chave.size(), 44u);
    const std::string vNF = nota.Total.ICMSTot.vNF.ToString(2);

    FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr200);
    // The note overload must equal the explicit call built from the note's own fields, with a
    // foreign id preferred over CNPJ/CPF.
    const std::string destinatario =
        !nota.Dest.idEstrangeiro.empty() ? nota.Dest.idEstrangeiro : nota.Dest.CNPJCPF;
    EXPECT_EQ(FNFe.GetURLQRCode(nota),
              FNFe.GetURLQRCode(35, taHomologacao, nota.infNFe.ID, destinatario, nota.Ide.dEmi,
                                nota.Total.ICMSTot.vNF, nota.Total.ICMSTot.vICMS,
                                nota.signature.DigestValue, 4.00));
    EXPECT_EQ(FNFe.GetURLConsultaNFCe(nota),
              "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica");

    FNFe.Configuracoes().Geral().SetVersaoQRCode(veqr300);
    const std::string qr = FNFe.GetURLQRCode(nota);
    const std::string esperado =
        "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave + "|3|2|10|" + vNF +
        "|" + c.parametros67 + "|";
    EXPECT_TRUE(qr.starts_with(esperado)) << qr;
    // The signed part runs from after "?p=" up to the final "|", so its length is esperado's
    // length minus everything through "?p=" (3 characters) and that last pipe. The base64 tail
    // after esperado is checked against it with SHA-1.
    EXPECT_TRUE(FNFe.SSL().ValidarHash(
        qr.substr(qr.find("?p=") + 3, esperado.size() - esperado.find("?p=") - 4), dgstSHA1,
        qr.substr(esperado.size()), true));
  }
}
