// The NFC-e QR-code text built from plain values: the manual's worked
// examples, the rules of each format, the substitute for a missing CSC and
// the recipient of format 3.00.  Every text is also matched against the
// qrCode patterns of the official schema.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

#include "ExemplosManualQRCode.h"
#include "NotasDeTeste.h"
#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/NFe.h"
#include "nfe/xml/QRCodeNFCe.h"

namespace {

using notasteste::CBaseManual;
using notasteste::CChaveOffline;
using notasteste::CChaveOnline;
using notasteste::CCSCManual;
using notasteste::CDigestManual;

// An SP key in homologation issued offline (position 35 = 9) and online.
constexpr const char *CChaveSPOffline = "35261211222333000181650010000012349123456780";
// Same issuer and number as the offline key, with issue-form digit 1 at position 35 and its own
// last digit; the tests pair the two keys to contrast online and offline texts.
constexpr const char *CChaveSPOnline = "35261211222333000181650010000012341123456785";

// Recomputes the expected hash apart from the builder: OpenSSL SHA-1 of the text, written as
// upper-case hex, high nibble first, two characters per byte (byte 0xA5 gives "A5"). SHA-1 gives n
// = 20, so the result has the 40 characters that end the expected texts.
std::string Sha1Hex(const std::string &texto) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(texto.data(), texto.size(), md, &n, EVP_sha1(), nullptr);
  static const char *hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned i = 0; i < n; ++i) {
    r += hex[md[i] >> 4];
    r += hex[md[i] & 15];
  }
  return r;
}

// Data of the manual's example: format 2.00, state 28, production, the manual's digest and CSC,
// and identifier "000001", which format 2.00 writes as 1. The date and the total reach the text
// only offline, where they appear as day 02 and 60.90.
TDadosQRCodeNFCe Manual(const char *chave) {
  TDadosQRCodeNFCe d;
  d.Versao = veqr200;
  d.URLBase = CBaseManual;
  d.CUF = 28;
  d.Chave = chave;
  d.TipoAmbiente = taProducao;
  d.DataHoraEmissao = EncodeDateTime(2017, 8, 2, 10, 11, 12, 0);
  d.ValorTotalNF = *Currency::Parse("60.90");
  d.DigestValue = CDigestManual;
  d.IdCSC = "000001";
  d.CSC = CCSCManual;
  return d;
}

// An SP note in homologation. The key gets the "NFe" prefix here, and the expected texts show that
// only its 44 digits are written. The day 10 comes from DataEmissao, the total 1234.5 is written
// as 1234.50, and identifier "000012" is written as 12 in format 2.00.
TDadosQRCodeNFCe NotaSP(const char *chave, TpcnVersaoQrCode versao) {
  TDadosQRCodeNFCe d;
  d.Versao = versao;
  d.URLBase =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx";
  d.CUF = 35;
  d.Chave = std::string("NFe") + chave;
  d.TipoAmbiente = taHomologacao;
  d.DataHoraEmissao = notasteste::DataEmissao();
  d.ValorTotalNF = *Currency::Parse("1234.5");
  d.ValorTotalICMS = *Currency::Parse("0");
  d.DigestValue = "m9ZrQTKMxv7A1Blnf/nmNGVX+N8=";
  d.IdCSC = "000012";
  d.CSC = "0123456789ABCDEF0123456789ABCDEF";
  return d;
}

// The qrCode patterns of the official schema of layout 4.00 (PL_010b): a
// text is valid when it matches one of them whole.
const std::vector<std::regex> &PadroesDoSchema() {
  // Built once, on the first call, by a function-local static and then reused by every assertion.
  // If the XSD has no qrCode element, inicio is npos, every find from it returns npos, the loop
  // never runs and the vector stays empty; ValidoNoSchema reports that case.
  static const std::vector<std::regex> padroes = [] {
    const std::string xsd = testsupport::ReadFile(
        testsupport::SharedDir() / "schemas" / "PL_010b_NT2025_002_v1.30" / "leiauteNFe_v4.00.xsd");
    std::vector<std::regex> r;
    const auto inicio = xsd.find("name=\"qrCode\"");
    // Only the patterns between the qrCode element and the first closing restriction after it are
    // collected, so the patterns of other elements are left out.
    const auto fim = xsd.find("</xs:restriction>", inicio);
    const std::string marca = "<xs:pattern value=\"";
    // Searching again from p + 1 moves past the current marker; the loop ends when the next marker
    // lies past fim or none is found.
    for (auto p = xsd.find(marca, inicio); p < fim; p = xsd.find(marca, p + 1)) {
      const auto a = p + marca.size();
      std::string padrao = xsd.substr(a, xsd.find('"', a) - a);
      // The XSD writes & as &amp; inside attributes, and the format 1.00 texts join their
      // parameters with &. Each occurrence is replaced until none is left.
      for (std::size_t i; (i = padrao.find("&amp;")) != std::string::npos;)
        padrao.replace(i, 5, "&");
      // std::regex uses the ECMAScript grammar by default; regex_match below requires the whole
      // text to match, as an XSD pattern does.
      r.emplace_back(padrao);
    }
    return r;
  }();
  return padroes;
}

::testing::AssertionResult ValidoNoSchema(const std::string &texto) {
  // Exactly five patterns are expected. Any other count fails every check, so a misread schema
  // cannot let texts pass with nothing to match.
  if (PadroesDoSchema().size() != 5)
    return ::testing::AssertionFailure() << "padrões do schema não encontrados";
  // Texts shorter than 60 or longer than 1000 characters fail before any pattern is tried.
  if (texto.size() < 60 || texto.size() > 1000)
    return ::testing::AssertionFailure() << "tamanho " << texto.size() << ": " << texto;
  for (const auto &p : PadroesDoSchema())
    if (std::regex_match(texto, p)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fora dos padrões do schema: " << texto;
}

}  // namespace

// Online format 2.00 keeps only the key, version 2, environment 1 (production), identifier 1 and
// the hash; the date, total and digest are absent.
TEST(QRCodeNFCe, ExemploOnlineDoManual) {
  const std::string qr = MontarQRCodeNFCe(Manual(CChaveOnline));
  EXPECT_EQ(qr, std::string(CBaseManual) +
                    "28170800156225000131650110000151341562040824|2|1|1|"
                    "DC6AE2C2B9A992BE59679AC365E29922DE6B7511");
  EXPECT_TRUE(ValidoNoSchema(qr));
}

TEST(QRCodeNFCe, ExemploOfflineDoManualEmMinusculasComoNosEstados35_41_50) {
  // The manual prints the digest in lower case; the builder does that for
  // the states whose portals want it, so the same example with one of those
  // state codes gives the printed text and hash exactly.
  for (int cUF : {35, 41, 50}) {
    auto d = Manual(CChaveOffline);
    // Only the state code changes, and the key in the text still starts with 28. The letter case
    // of the digest's hex therefore follows CUF, not the key.
    d.CUF = cUF;
    const std::string qr = MontarQRCodeNFCe(d);
    EXPECT_EQ(qr, std::string(CBaseManual) +
                      "28170800156225000131650110000151349562040824|2|1|02|60.90|"
                      "797a4759685578312f5859597a6b7357422b6650523351633530633d|1|"
                      "4615A93BB0D7C4E780F8D30EE77EDD5BA55C7D66")
        << cUF;
    EXPECT_TRUE(ValidoNoSchema(qr));
  }
}

TEST(QRCodeNFCe, ExemploOfflineNosDemaisEstadosUsaHexadecimalMaiusculo) {
  // In any other state (28 here) the digest's hex is upper case. The hash is recomputed with
  // Sha1Hex over the parameters followed by the CSC, because a different digest text gives a
  // different hash.
  const std::string qr = MontarQRCodeNFCe(Manual(CChaveOffline));
  const std::string parametros =
      "28170800156225000131650110000151349562040824|2|1|02|60.90|"
      "797A4759685578312F5859597A6B7357422B6650523351633530633D|1";
  EXPECT_EQ(qr, std::string(CBaseManual) + parametros + "|" + Sha1Hex(parametros + CCSCManual));
  EXPECT_TRUE(ValidoNoSchema(qr));
}

TEST(QRCodeNFCe, AjusteDaVersao) {
  struct Caso {
    TpcnVersaoQrCode pedida;
    TpcnVersaoDF layout;
    TpcnVersaoQrCode usada;
  };
  // Read from the table: layout 4.00 keeps the requested version and turns veqr000 into veqr100,
  // while layouts 3.10, 3.00 and 2.00 give veqr000 whatever was requested.
  const Caso casos[] = {
      {veqr200, ve400, veqr200}, {veqr300, ve400, veqr300}, {veqr100, ve400, veqr100},
      {veqr000, ve400, veqr100}, {veqr200, ve310, veqr000}, {veqr300, ve310, veqr000},
      {veqr100, ve300, veqr000}, {veqr200, ve200, veqr000},
  };
  for (const auto &c : casos)
    EXPECT_EQ(AjustarVersaoQRCode(c.pedida, c.layout), c.usada)
        << VersaoQrCodeToStr(c.pedida) << " " << VersaoDFToStr(c.layout);
}

TEST(QRCodeNFCe, Formato200OnlineTemSoChaveVersaoAmbienteIdentificadorEHash) {
  // Fixes the clock and the UTC offset for this scope, so any date the builder reads does not
  // depend on the machine.
  notasteste::TRelogioFixo relogio;
  auto d = NotaSP(CChaveSPOnline, veqr200);
  const std::string qr = MontarQRCodeNFCe(d);
  const std::string parametros = std::string(CChaveSPOnline) + "|2|2|12";
  EXPECT_EQ(qr, d.URLBase + "?p=" + parametros + "|" + Sha1Hex(parametros + std::string(d.CSC)));
  // The online text must not carry the total, even though the note has one.
  EXPECT_EQ(qr.find("1234.50"), std::string::npos);
  EXPECT_TRUE(ValidoNoSchema(qr));
}

TEST(QRCodeNFCe, Formato200OfflineTemDiaTotalEDigest) {
  notasteste::TRelogioFixo relogio;
  struct Caso {
    TDateTime emissao;
    const char *total;
    const char *dia;
    const char *totalNoTexto;
  };
  // The day is the issue date's own two digits: 23:59:59 stays on day 05 and is not shifted by the
  // -03:00 offset. The totals are written with two decimals, 10.005 giving 10.00 and 10.015 giving
  // 10.02, which matches rounding half to even.
  const Caso casos[] = {
      {EncodeDateTime(2026, 12, 5, 23, 59, 59, 0), "1234.5", "05", "1234.50"},
      {EncodeDateTime(2026, 12, 31, 0, 0, 0, 0), "0", "31", "0.00"},
      {EncodeDateTime(2026, 12, 10, 8, 0, 0, 0), "10.005", "10", "10.00"},
      {EncodeDateTime(2026, 12, 10, 8, 0, 0, 0), "10.015", "10", "10.02"},
  };
  for (const auto &c : casos) {
    auto d = NotaSP(CChaveSPOffline, veqr200);
    d.DataHoraEmissao = c.emissao;
    d.ValorTotalNF = *Currency::Parse(c.total);
    const std::string qr = MontarQRCodeNFCe(d);
    // SP: digest in lower-case hexadecimal, hash in upper case.
    const std::string parametros =
        std::string(CChaveSPOffline) + "|2|2|" + c.dia + "|" + c.totalNoTexto + "|" +
        "6d395a7251544b4d7876374131426c6e662f6e6d4e4756582b4e383d" + "|12";
    EXPECT_EQ(qr, d.URLBase + "?p=" + parametros + "|" + Sha1Hex(parametros + std::string(d.CSC)))
        << c.total;
    EXPECT_TRUE(ValidoNoSchema(qr));
  }
}

TEST(QRCodeNFCe, EnderecoComOuSemPontoDeInterrogacao) {
  struct Caso {
    TpcnVersaoQrCode versao;
    const char *base;
    const char *inicio;  // what follows the address up to the key
  };
  // Whether URLBase already ends in "?p=" or not, formats 2.00 and 3.00 put exactly one "?p="
  // before the key. Format 1.00 appends "?chNFe=", or "&chNFe=" when the address already has a
  // query.
  const Caso casos[] = {
      {veqr200, "https://portal/qrcode", "https://portal/qrcode?p="},
      {veqr200, "https://portal/qrcode?p=", "https://portal/qrcode?p="},
      {veqr300, "https://portal/qrcode", "https://portal/qrcode?p="},
      {veqr300, "https://portal/qrcode?p=", "https://portal/qrcode?p="},
      {veqr100, "https://portal/qrcode", "https://portal/qrcode?chNFe="},
      {veqr100, "https://portal/qrcode.aspx?modo=1", "https://portal/qrcode.aspx?modo=1&chNFe="},
  };
  for (const auto &c : casos) {
    auto d = NotaSP(CChaveSPOnline, c.versao);
    d.URLBase = c.base;
    const std::string qr = MontarQRCodeNFCe(d);
    EXPECT_EQ(qr.substr(0, std::string(c.inicio).size()), c.inicio) << qr;
    // The 44 characters after the prefix must be the bare key, without the "NFe" that NotaSP adds.
    EXPECT_EQ(qr.substr(std::string(c.inicio).size(), 44), CChaveSPOnline) << qr;
  }
}

TEST(QRCodeNFCe, Formato100) {
  notasteste::TRelogioFixo relogio;
  struct Caso {
    int cUF;
    const char *destinatario;
    const char *cDest;  // "" when the parameter must be absent
  };
  // The cases cover no recipient, a recipient with surrounding spaces, which are trimmed, and a
  // non-numeric document kept as given in state 51.
  const Caso casos[] = {
      {35, "", ""}, {35, " 12345678909 ", "12345678909"}, {51, "ABC123456", "ABC123456"}};
  for (const Caso &c : casos) {
    auto d = NotaSP(CChaveSPOffline, veqr100);
    d.CUF = c.cUF;
    d.Destinatario = c.destinatario;
    d.ValorTotalICMS = *Currency::Parse("12.3");
    const std::string qr = MontarQRCodeNFCe(d);
    // State 35 writes the hex of dhEmi and digVal in lower case and state 51 in upper case; the
    // identifier keeps its six digits.
    const bool minusculo = c.cUF == 35;
    std::string parametros = std::string("chNFe=") + CChaveSPOffline + "&nVersao=100&tpAmb=2";
    if (*c.cDest) parametros += std::string("&cDest=") + c.cDest;
    // The "-03:00" in dhEmi comes from the -180-minute offset that TRelogioFixo installs.
    parametros += "&dhEmi=" + HexDoTextoQRCode("2026-12-10T14:05:09-03:00", minusculo) +
                  "&vNF=1234.50&vICMS=12.30&digVal=" +
                  HexDoTextoQRCode("m9ZrQTKMxv7A1Blnf/nmNGVX+N8=", minusculo) + "&cIdToken=000012";
    // Format 1.00 appends the hash as a named parameter, computed over the parameter text followed
    // by the CSC.
    EXPECT_EQ(qr, d.URLBase + "?" + parametros +
                      "&cHashQRCode=" + Sha1Hex(parametros + std::string(d.CSC)));
    if (!*c.cDest) {
      EXPECT_EQ(qr.find("cDest"), std::string::npos);
    }
    EXPECT_TRUE(ValidoNoSchema(qr));
  }
  // Each character becomes two hex digits, so the 25-character date gives 50 digits.
  EXPECT_EQ(HexDoTextoQRCode("2026-12-10T14:05:09-03:00", false),
            "323032362D31322D31305431343A30353A30392D30333A3030");
  EXPECT_EQ(HexDoTextoQRCode("/Jp4", true), "2f4a7034");
}

TEST(QRCodeNFCe, Identificador) {
  struct Caso {
    const char *id;
    const char *formato100;
    const char *formato200;
  };
  // Format 1.00 keeps the last six digits, padded with zeros ("1234567" gives "234567"), while
  // format 2.00 drops leading zeros. Surrounding spaces are trimmed, and empty, non-numeric or
  // negative values become zero.
  const Caso casos[] = {
      {"000001", "000001", "1"},        {"000012", "000012", "12"},
      {"12", "000012", "12"},           {"", "000000", "0"},
      {"abc", "000000", "0"},           {"-5", "000000", "0"},
      {"1234567", "234567", "1234567"}, {" 000300 ", "000300", "300"},
  };
  for (const auto &c : casos) {
    EXPECT_EQ(IdentificadorCSCQRCode(c.id, true), c.formato100) << c.id;
    EXPECT_EQ(IdentificadorCSCQRCode(c.id, false), c.formato200) << c.id;
  }
}

TEST(QRCodeNFCe, CSCVazioUsaOCodigoSubstituto) {
  // Root 11222333, pair "NC", year 26, characters 3-6 of the identifier.
  EXPECT_EQ(CodigoSubstitutoCSC(CChaveSPOffline, "000012"), "11222333NC260012");
  // An identifier shorter than three characters adds nothing after the year, and "1234" adds its
  // characters 3 and 4.
  EXPECT_EQ(CodigoSubstitutoCSC(CChaveSPOffline, "12"), "11222333NC26");
  EXPECT_EQ(CodigoSubstitutoCSC(CChaveSPOffline, "1234"), "11222333NC2634");
  // With an empty key only "NC" and the identifier's characters 3 to 6 remain, with no root and no
  // year.
  EXPECT_EQ(CodigoSubstitutoCSC("", "000001"), "NC0001");

  for (TpcnVersaoQrCode versao : {veqr100, veqr200}) {
    auto semCSC = NotaSP(CChaveSPOffline, versao);
    semCSC.CSC = {};
    const std::string qr = MontarQRCodeNFCe(semCSC);
    // The substitute is derived from the identifier as the version formats it: "000012" in 1.00
    // and "12" in 2.00, which gives the shorter substitute "11222333NC26".
    const std::string identificador = IdentificadorCSCQRCode(semCSC.IdCSC, versao == veqr100);
    const std::string substituto = CodigoSubstitutoCSC(CChaveSPOffline, identificador);
    auto comSubstituto = semCSC;
    comSubstituto.CSC = substituto;
    EXPECT_EQ(qr, MontarQRCodeNFCe(comSubstituto));
    EXPECT_NE(qr, MontarQRCodeNFCe(NotaSP(CChaveSPOffline, versao)));
    EXPECT_TRUE(ValidoNoSchema(qr));
  }
}

TEST(QRCodeNFCe, OCSCNaoApareceNoTexto) {
  // Formats 1.00 and 2.00 are the ones that hash with the CSC; the CSC enters only the hash input
  // and never the text.
  for (TpcnVersaoQrCode versao : {veqr100, veqr200}) {
    auto d = NotaSP(CChaveSPOffline, versao);
    d.CSC = "SEGREDO-DO-CSC-0123456789";
    EXPECT_EQ(MontarQRCodeNFCe(d).find("SEGREDO"), std::string::npos);
  }
}

TEST(QRCodeNFCe, Formato300Online) {
  auto d = NotaSP(CChaveSPOnline, veqr300);
  bool assinou = false;
  // The signer records whether it was called; online 3.00 must not call it.
  d.Assinar = [&](const std::string &) {
    assinou = true;
    return std::string("x");
  };
  const std::string qr = MontarQRCodeNFCe(d);
  // Online 3.00 is only key|3|environment, with neither hash nor signature.
  EXPECT_EQ(qr, d.URLBase + "?p=" + CChaveSPOnline + "|3|2");
  EXPECT_FALSE(assinou);
  EXPECT_TRUE(ValidoNoSchema(qr));
  // No signer needed online.
  d.Assinar = nullptr;
  EXPECT_EQ(MontarQRCodeNFCe(d), qr);
}

TEST(QRCodeNFCe, Formato300OfflineAssinaOsSeteParametros) {
  notasteste::TRelogioFixo relogio;
  struct Caso {
    const char *destinatario;
    TTipoDestQRCode tipo;
    const char *parametros67;
  };
  // The 6th and 7th parameters are the recipient type and document. An empty recipient gives two
  // empty fields, a CPF loses its punctuation, the 8-digit "45678909" is padded to 11 digits, 14
  // characters are deduced as CNPJ type 1 even with letters, and a foreign recipient is type 3
  // with no document.
  const Caso casos[] = {
      {"", tdqDeduzir, "|"},
      {"", tdqNenhum, "|"},
      {"12345678909", tdqDeduzir, "2|12345678909"},
      {"123.456.789-09", tdqCPF, "2|12345678909"},
      {"45678909", tdqDeduzir, "2|00045678909"},
      {"11222333000181", tdqDeduzir, "1|11222333000181"},
      {"12ABC34501DE35", tdqDeduzir, "1|12ABC34501DE35"},
      {"PASSAPORTE123", tdqEstrangeiro, "3|"},
  };
  for (const auto &c : casos) {
    auto d = NotaSP(CChaveSPOffline, veqr300);
    d.Destinatario = c.destinatario;
    d.TipoDestinatario = c.tipo;
    d.CSC = {};  // not used by 3.00
    std::string assinado;
    d.Assinar = [&](const std::string &texto) {
      assinado = texto;
      return std::string("QUJDREVGR0g+/w==");
    };
    const std::string qr = MontarQRCodeNFCe(d);
    const std::string esperado = std::string(CChaveSPOffline) + "|3|2|10|1234.50|" + c.parametros67;
    // The signer receives exactly the seven parameters, and its return text is appended unchanged
    // as the last parameter.
    EXPECT_EQ(assinado, esperado) << c.destinatario;
    EXPECT_EQ(qr, d.URLBase + "?p=" + esperado + "|QUJDREVGR0g+/w==");
    // The 3.00 offline pattern of this schema package takes numeric
    // documents only; the alphanumeric CNPJ comes with later packages.
    if (std::string(c.destinatario).find("ABC") == std::string::npos) {
      EXPECT_TRUE(ValidoNoSchema(qr));
    } else {
      EXPECT_FALSE(ValidoNoSchema(qr));
    }
  }
}

TEST(QRCodeNFCe, Formato300OfflineSemAssinanteFalha) {
  auto d = NotaSP(CChaveSPOffline, veqr300);
  // Offline 3.00 with no signer must throw EFiscalDFeException, and the message must mention the
  // signature.
  try {
    MontarQRCodeNFCe(d);
    ADD_FAILURE() << "sem exceção";
  } catch (const EFiscalDFeException &e) {
    EXPECT_NE(std::string(e.what()).find("assinatura"), std::string::npos);
  }
}

TEST(QRCodeNFCe, ContingenciaOfflinePelaChave) {
  // Offline is read from the issue-form digit 9 at position 35. The "NFe" prefix is skipped, and
  // an empty key is not offline.
  EXPECT_TRUE(ChaveEmContingenciaOffline(CChaveSPOffline));
  EXPECT_TRUE(ChaveEmContingenciaOffline(std::string("NFe") + CChaveSPOffline));
  EXPECT_FALSE(ChaveEmContingenciaOffline(CChaveSPOnline));
  EXPECT_FALSE(ChaveEmContingenciaOffline(""));
  // Model 59 keys have no form-of-issue digit there.
  std::string sat = CChaveSPOffline;
  // Positions 21 and 22 hold the model; changing 65 to 59 makes the same key count as not offline.
  sat.replace(20, 2, "59");
  EXPECT_FALSE(ChaveEmContingenciaOffline(sat));
}

TEST(QRCodeNFCe, DestinatarioDaNota) {
  struct Caso {
    const char *nome;
    std::function<void(TNFe &)> preparar;
    TTipoDestQRCode tipo;
    const char *documento;
  };
  // An idEstrangeiro wins over a stored CPF. A foreign address with UF "EX" and cPais 1600 is
  // foreign even with no document, a CNPJ keeps its letters and loses its punctuation, and a
  // 7-digit CPF is padded to 11 digits.
  const Caso casos[] = {
      {"anônimo", [](TNFe &) {}, tdqNenhum, ""},
      {"CPF", [](TNFe &n) { n.Dest.CNPJCPF = "12345678909"; }, tdqCPF, "12345678909"},
      {"CPF curto", [](TNFe &n) { n.Dest.CNPJCPF = "5678909"; }, tdqCPF, "00005678909"},
      {"CNPJ", [](TNFe &n) { n.Dest.CNPJCPF = "11.222.333/0001-81"; }, tdqCNPJ, "11222333000181"},
      {"CNPJ alfanumérico", [](TNFe &n) { n.Dest.CNPJCPF = "12.ABC.345/01DE-35"; }, tdqCNPJ,
       "12ABC34501DE35"},
      {"estrangeiro", [](TNFe &n) { n.Dest.idEstrangeiro = "X1234"; }, tdqEstrangeiro, ""},
      {"país estrangeiro sem documento",
       [](TNFe &n) {
         n.Dest.EnderDest.UF = "EX";
         n.Dest.EnderDest.cPais = 1600;
       },
       tdqEstrangeiro, ""},
      {"estrangeiro com CPF guardado",
       [](TNFe &n) {
         n.Dest.idEstrangeiro = "X1234";
         n.Dest.CNPJCPF = "12345678909";
       },
       tdqEstrangeiro, ""},
  };
  for (const auto &c : casos) {
    TNFe nota;
    nota.Ide.modelo = 65;
    c.preparar(nota);
    // The outputs are preset to tdqDeduzir and "lixo" so that each case proves both are
    // overwritten.
    TTipoDestQRCode tipo = tdqDeduzir;
    std::string documento = "lixo";
    DestinatarioQRCode(nota, tipo, documento);
    EXPECT_EQ(tipo, c.tipo) << c.nome;
    EXPECT_EQ(documento, c.documento) << c.nome;
  }
}

TEST(QRCodeNFCe, Valores) {
  // Values always have two decimals, and 1234567.891 gives 1234567.89. Recipient types map to 1,
  // 2, 3, or empty for none, and only formats 1.00 and 2.00 use the CSC.
  EXPECT_EQ(ValorQRCode(*Currency::Parse("1234.5")), "1234.50");
  EXPECT_EQ(ValorQRCode(*Currency::Parse("0")), "0.00");
  EXPECT_EQ(ValorQRCode(*Currency::Parse("1234567.891")), "1234567.89");
  EXPECT_EQ(TipoDestQRCodeToStr(tdqCNPJ), "1");
  EXPECT_EQ(TipoDestQRCodeToStr(tdqCPF), "2");
  EXPECT_EQ(TipoDestQRCodeToStr(tdqEstrangeiro), "3");
  EXPECT_EQ(TipoDestQRCodeToStr(tdqNenhum), "");
  EXPECT_TRUE(QRCodeUsaCSC(veqr100));
  EXPECT_TRUE(QRCodeUsaCSC(veqr200));
  EXPECT_FALSE(QRCodeUsaCSC(veqr300));
}
