// TDFeSSL itself: settings, strategy selection, the base classes' messages,
// certificate sources, password, ownership check and the signing frame.
#include <gtest/gtest.h>

#include <functional>

#include "SecurityTestUtil.h"
#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"

namespace {

using sectest::ComponenteComEmpresa;

using sectest::MensagemDe;

// A new component selects no library, so the three strategy slots hold the base classes until a
// library is chosen.
TEST(DFeSSLTest, ValoresIniciais) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.SSLCryptLib(), cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
  EXPECT_EQ(ssl.SSLType(), LT_all);
  EXPECT_EQ(ssl.SSLDgst(), dgstSHA1);
  EXPECT_EQ(ssl.StoreLocation(), slCurrentUser);
  EXPECT_EQ(ssl.StoreName(), "My");
  EXPECT_EQ(ssl.TimeOut(), 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread());
  EXPECT_TRUE(ssl.UseCertificateHTTP());
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), "TDFeSSLCryptClass");
  EXPECT_EQ(ssl.SSLHttpClass().ClassName(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignClass");
}

// Nome names the instantiated case; the other fields are the library chosen and the three
// selections and class names it must produce.
struct CasoLib {
  const char *Nome;
  TSSLLib Lib;
  TSSLCryptLib Crypt;
  TSSLHttpLib Http;
  TSSLXmlSignLib XmlSign;
  const char *ClasseCrypt, *ClasseHttp, *ClasseXmlSign;
};

class SelecaoTest : public ::testing::TestWithParam<CasoLib> {};

// SetSSLLib must set all three selections and their classes, and SSLLibDeSelecao must map that
// combination back to the same library.
TEST_P(SelecaoTest, CombinacaoCriaAsClassesDaTabela) {
  const CasoLib &c = GetParam();
  TDFeSSL ssl;
  ssl.SetSSLLib(c.Lib);
  EXPECT_EQ(ssl.SSLCryptLib(), c.Crypt);
  EXPECT_EQ(ssl.SSLHttpLib(), c.Http);
  EXPECT_EQ(ssl.SSLXmlSignLib(), c.XmlSign);
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), c.ClasseCrypt);
  EXPECT_EQ(ssl.SSLHttpClass().ClassName(), c.ClasseHttp);
  EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), c.ClasseXmlSign);
  EXPECT_EQ(SSLLibDeSelecao({c.Crypt, c.Http, c.XmlSign}), c.Lib);
}

// The Windows-only selections stay selectable and fall back to the bases.
INSTANTIATE_TEST_SUITE_P(
    Tabela, SelecaoTest,
    ::testing::Values(CasoLib{"libNone", libNone, cryNone, httpNone, xsNone, "TDFeSSLCryptClass",
                              "TDFeSSLHttpClass", "TDFeSSLXmlSignClass"},
                      CasoLib{"libOpenSSL", libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2,
                              "TDFeOpenSSL", "TDFeHttpOpenSSL", "TDFeSSLXmlSignLibXml2"},
                      CasoLib{"libCapicom", libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom,
                              "TDFeSSLCryptClass", "TDFeSSLHttpClass", "TDFeSSLXmlSignClass"},
                      CasoLib{"libCapicomSoap", libCapicomSoap, cryCapicom, httpIndy,
                              xsMsXmlCapicom, "TDFeSSLCryptClass", "TDFeSSLHttpClass",
                              "TDFeSSLXmlSignClass"},
                      CasoLib{"libWinCrypt", libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2,
                              "TDFeSSLCryptClass", "TDFeSSLHttpClass", "TDFeSSLXmlSignLibXml2"}),
    [](const auto &info) { return std::string(info.param.Nome); });

// libCustom keeps the individual selections already made, and any combination outside the table
// maps back to libCustom.
TEST(DFeSSLTest, LibCustomMantemAsSelecoes) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLHttpLib(httpWinHttp);
  ssl.SetSSLLib(libCustom);
  EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib(), httpWinHttp);
  EXPECT_EQ(SSLLibDeSelecao({cryOpenSSL, httpWinHttp, xsNone}), libCustom);
}

// Selecting xsXmlSec throws and leaves both the previous selection and its class in place.
TEST(DFeSSLTest, XmlSecNaoExisteENadaMuda) {
  TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(xsLibXml2);
  EXPECT_THROW(ssl.SetSSLXmlSignLib(xsXmlSec), EFiscalDFeException);
  EXPECT_EQ(ssl.SSLXmlSignLib(), xsLibXml2);
  EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignLibXml2");
}

// Setting the same crypto library is a no-op and keeps the certificate; a different one replaces
// the class and unloads it, here falling back to the base class.
TEST(DFeSSLTest, TrocarClasseDeCertificadoDescarrega) {
  auto ssl = ComponenteComEmpresa();
  ssl->CarregarCertificado();
  ASSERT_TRUE(ssl->CertificadoLido());
  ssl->SetSSLCryptLib(cryOpenSSL);  // the same selection: nothing happens
  EXPECT_TRUE(ssl->CertificadoLido());
  ssl->SetSSLCryptLib(cryCapicom);
  EXPECT_FALSE(ssl->CertificadoLido());
  EXPECT_EQ(ssl->SSLCryptClass().ClassName(), "TDFeSSLCryptClass");
}

// The base classes report the operation and class by name; loading from PFX data says "não
// implementado", while the other operations say "não suportado".
TEST(DFeSSLTest, MensagensDasClassesBase) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "nfe.xsd", "<xs:schema/>");
  std::string erro;
  TDFeSSL ssl;
  // Every case shares one component, so each case runs on whatever settings the earlier ones left.
  const std::pair<std::function<void()>, std::string> casos[] = {
      {[&] {
         ssl.SetDadosPFX("x");
         ssl.CarregarCertificado();
       },
       "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
      {[&] {
         // SetNumeroSerie clears the DadosPFX set in the previous case, so this load takes the
         // serial-number path.
         ssl.SetNumeroSerie("3a1b");
         ssl.CarregarCertificado();
       },
       "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.SelecionarCertificado(); },
       "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.LerCertificadosStore(); },
       "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.CarregarCertificadoPublico("AAAA"); },
       "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.CalcHash(std::string("abc"), dgstSHA1); },
       "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.ValidarHash(std::string("abc"), dgstSHA1, "00"); },
       "\"ValidarHash\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.Assinar("<NFe><infNFe Id=\"NFe1\"/></NFe>", "NFe", "infNFe"); },
       "TDFeSSLXmlSignClass.Assinar, não implementado"},
      {[&] { ssl.Validar("<a/>", (tmp / "nfe.xsd").string(), erro); },
       "\"Validar\" não suportado em: TDFeSSLXmlSignClass"},
      {[&] { ssl.VerificarAssinatura("<a/>", erro); },
       "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass"},
  };
  // None of these failures may leave a certificate marked as loaded.
  for (const auto &[f, esperado] : casos) EXPECT_EQ(MensagemDe(f), esperado);
  EXPECT_FALSE(ssl.CertificadoLido());
}

// Before the base HTTP class fails, Enviar has already set POST, the SOAP 1.2 MIME type and the
// action; the error text joins internal code, HTTP code and URL with CR LF.
TEST(DFeSSLTest, EnviarPelaClasseBaseFalhaComAMensagemCombinada) {
  TDFeSSL ssl;
  ssl.SetUseCertificateHTTP(false);
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "https://sefaz.example/ws", "acao"); }),
            "Erro Interno: 0\r\nErro HTTP: 0\r\nURL: https://sefaz.example/ws\r\n\r\n");
  EXPECT_EQ(ssl.SSLHttpClass().Method(), "POST");
  EXPECT_EQ(ssl.SSLHttpClass().MimeType(), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(ssl.SSLHttpClass().SoapAction(), "acao");
}

// With UseCertificateHTTP on, Enviar loads the certificate first, so the missing-source error
// comes before any HTTP attempt.
TEST(DFeSSLTest, EnviarCarregaOCertificadoAntes) {
  TDFeSSL ssl;  // UseCertificateHTTP on, no source
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "https://sefaz.example/ws", "acao"); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
}

// With TimeOutPorThread on, an empty body or an empty URL is rejected before sending.
TEST(DFeSSLTest, ThreadDeEnvioExigeConteudoEURL) {
  TDFeSSL ssl;
  ssl.SetUseCertificateHTTP(false);
  ssl.SetTimeOutPorThread(true);
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("", "https://sefaz.example/ws", "a"); }),
            "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "", "a"); }),
            "TDFeSendThread, parâmetros inválidos");
}

// Validar clears the caller's error text before checking, and reports an empty schema path and a
// missing schema file with different messages.
TEST(DFeSSLTest, ValidarConfereOArquivoDeSchema) {
  TDFeSSL ssl;
  std::string erro = "antigo";
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "", erro); }),
            "Arquivo de Schema não especificado");
  EXPECT_TRUE(erro.empty());
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "/nao/existe/nfe_v4.00.xsd", erro); }),
            "Arquivo \r\n/nao/existe/nfe_v4.00.xsd\r\nNão encontrado");
}

// --- certificate sources ------------------------------------------------------

TEST(DFeSSLTest, FontesDoCertificadoSeExcluem) {
  // NumeroSerie is normalised (spaces removed, upper case); a PFX file and a serial number exclude
  // each other.
  TDFeSSL ssl;
  ssl.SetNumeroSerie("3a 1b");
  EXPECT_EQ(ssl.NumeroSerie(), "3A1B");
  ssl.SetArquivoPFX("/tmp/a.pfx");
  EXPECT_EQ(ssl.NumeroSerie(), "");
  ssl.SetNumeroSerie("3A1B");
  EXPECT_EQ(ssl.ArquivoPFX(), "");

  // A URL clears the serial, but a file set after it is taken as the URL's local copy, so both
  // remain.
  ssl.SetURLPFX("https://x/c.pfx");
  EXPECT_EQ(ssl.NumeroSerie(), "");
  ssl.SetArquivoPFX("/tmp/copia.pfx");  // the URL's local copy: both stay
  EXPECT_EQ(ssl.URLPFX(), "https://x/c.pfx");
  EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/copia.pfx");

  // DadosPFX clears the file and the URL, and either of those clears DadosPFX.
  ssl.SetDadosPFX("bytes");
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(ssl.URLPFX(), "");
  ssl.SetArquivoPFX("/tmp/a.pfx");
  EXPECT_EQ(ssl.DadosPFX(), "");
  ssl.SetDadosPFX("bytes");
  ssl.SetURLPFX("https://x/c.pfx");
  EXPECT_EQ(ssl.DadosPFX(), "");

  // Clearing a source clears nothing else.
  ssl.SetArquivoPFX("/tmp/b.pfx");
  ssl.SetURLPFX("");
  EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/b.pfx");
}

// Setting a value equal to the current one keeps the certificate loaded; " " normalises to the
// empty serial that is already set.
TEST(DFeSSLTest, MudarFonteOuSenhaDescarrega_ValorIgualNao) {
  auto ssl = ComponenteComEmpresa();
  const std::string pfx = ssl->DadosPFX();
  const std::string senha = ssl->Senha();
  const std::pair<const char *, std::function<void()>> iguais[] = {
      {"DadosPFX", [&] { ssl->SetDadosPFX(pfx); }},
      {"Senha", [&] { ssl->SetSenha(senha); }},
      {"NumeroSerie vazio", [&] { ssl->SetNumeroSerie(" "); }},
  };
  // The certificate is loaded again before each setter, so every case starts from a loaded state.
  for (const auto &[nome, f] : iguais) {
    ssl->CarregarCertificado();
    f();
    EXPECT_TRUE(ssl->CertificadoLido()) << nome;
  }
  const std::pair<const char *, std::function<void()>> diferentes[] = {
      {"Senha", [&] { ssl->SetSenha("outra"); }},
      {"DadosPFX", [&] { ssl->SetDadosPFX(pfx + "x"); }},
      {"ArquivoPFX", [&] { ssl->SetArquivoPFX("/tmp/x.pfx"); }},
      {"NumeroSerie", [&] { ssl->SetNumeroSerie("01"); }},
      {"URLPFX", [&] { ssl->SetURLPFX("https://x/c.pfx"); }},
  };
  // Each case first restores DadosPFX and the password, because some setters clear DadosPFX as a
  // side effect.
  for (const auto &[nome, f] : diferentes) {
    ssl->SetDadosPFX(pfx);
    ssl->SetSenha(senha);
    ssl->CarregarCertificado();
    ASSERT_TRUE(ssl->CertificadoLido()) << nome;
    f();
    EXPECT_FALSE(ssl->CertificadoLido()) << nome;
    EXPECT_TRUE(ssl->DadosCertificado().NumeroSerie().empty()) << nome;
  }
}

// The password is kept scrambled internally but must read back byte for byte, including a control
// byte and the empty string.
TEST(DFeSSLTest, SenhaVoltaComoFoiDada) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.Senha(), "");
  // Digits collide with the scrambling key's characters; accents are bytes.
  for (const std::string &s :
       std::vector<std::string>{"0123456789", "senha", "çãé ÕÚ!", std::string("a\x01z", 3), ""}) {
    ssl.SetSenha(s);
    EXPECT_EQ(ssl.Senha(), s);
  }
}

// --- ownership check -----------------------------------------------------------

TEST(DFeSSLTest, ValidarCNPJCertificado) {
  // Punctuation is removed; the same 8-digit root counts as a branch ("12345678000276" against
  // "12345678000195"), while 11-digit CPFs and empty values are not checked.
  auto ssl = ComponenteComEmpresa();  // certificate of 12345678000195
  EXPECT_NO_THROW(ssl->ValidarCNPJCertificado("12.345.678/0001-95"));
  EXPECT_NO_THROW(ssl->ValidarCNPJCertificado("12345678000276"));  // a branch
  EXPECT_NO_THROW(ssl->ValidarCNPJCertificado("111.444.777-35"));  // a CPF: no check
  EXPECT_NO_THROW(ssl->ValidarCNPJCertificado(""));
  EXPECT_EQ(MensagemDe([&] { ssl->ValidarCNPJCertificado("11222333000181"); }),
            "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  // Wrong check digits are reported as an invalid CNPJ, ahead of the comparison with the
  // certificate.
  EXPECT_EQ(MensagemDe([&] { ssl->ValidarCNPJCertificado("12345678000100"); }),
            "Erro CNPJ Documento: CNPJ inválido.");
}

// A certificate that carries no CNPJ cannot be shown to be the issuer's: it
// fails the check instead of passing it (the authority refuses the note).
TEST(DFeSSLTest, ValidarCNPJSemCNPJNoCertificadoFalha) {
  // The message names the document's CNPJ; the certificate is loaded on demand to look, and a CPF
  // is still skipped.
  TDFeSSL ssl;
  ssl.SetSSLLib(libOpenSSL);
  ssl.SetDadosPFX(
      sectest::CA().Issue(nfetest::PedidoEmpresa("EMPRESA SEM CNPJ")).Pfx(nfetest::TestPassword()));
  ssl.SetSenha(nfetest::TestPassword());
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarCNPJCertificado("11222333000181"); }),
            "O certificado digital não traz CNPJ: não é possível conferir que é do emitente, CNPJ "
            "11222333000181");
  EXPECT_TRUE(ssl.CertificadoLido());                             // loaded on demand to look
  EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("111.444.777-35"));  // a CPF: no check
}

// --- signing frame -------------------------------------------------------------

// A signer that returns a fixed text, to watch what TDFeSSL does around it.
class AssinadorFixo : public TDFeSSLXmlSignClass {
public:
  // Keeps the text to return and a reference to the caller's counter, which must outlive this
  // signer.
  AssinadorFixo(TDFeSSL &owner, std::string saida, int &chamadas)
      : TDFeSSLXmlSignClass(owner), FSaida(std::move(saida)), FChamadas(chamadas) {}
  // Ignores every argument and returns the fixed text, counting each call.
  std::string Assinar(const std::string &, const std::string &, const std::string &,
                      const std::string &, const std::string &, const std::string &,
                      const std::string &) override {
    ++FChamadas;
    return FSaida;
  }

private:
  std::string FSaida;
  int &FChamadas;
};

// When the input starts with the UTF-8 declaration, the result carries that same declaration,
// replacing or adding to the signer's; otherwise the signer's text is returned unchanged.
TEST(DFeSSLTest, AssinarDevolveADeclaracaoUtf8DaEntrada) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Caso {
    std::string Entrada, SaidaAssinador, Esperado;
  } casos[] = {
      {decl + "<NFe/>", "<NFe><Signature/></NFe>", decl + "<NFe><Signature/></NFe>"},
      {decl + "<NFe/>", "<?xml version=\"1.0\"?><NFe/>", decl + "<NFe/>"},
      {decl + "<NFe/>", decl + "<NFe/>", decl + "<NFe/>"},
      // No UTF-8 declaration in the input: the signer's text stands.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe/>", "<NFe/>", "<NFe/>"},
      {"<NFe/>", "<NFe><Signature/></NFe>", "<NFe><Signature/></NFe>"},
  };
  for (const auto &c : casos) {
    TDFeSSL ssl;
    int chamadas = 0;
    // The component takes ownership of the replacement signer.
    ssl.SetSSLXmlSignClass(std::make_unique<AssinadorFixo>(ssl, c.SaidaAssinador, chamadas));
    EXPECT_EQ(ssl.Assinar(c.Entrada, "NFe", "infNFe"), c.Esperado) << c.Entrada;
    EXPECT_EQ(chamadas, 1);
  }
}

// The hook gets the XML by reference along with the document and element names; when it changes
// the XML, the signer is not called and the changed text is returned.
TEST(DFeSSLTest, AntesDeAssinarPodeSubstituirAAssinatura) {
  TDFeSSL ssl;
  int chamadas = 0;
  ssl.SetSSLXmlSignClass(std::make_unique<AssinadorFixo>(ssl, "<assinado/>", chamadas));
  std::string visto;
  ssl.SetAntesDeAssinar([&](std::string &xml, const std::string &doc, const std::string &inf,
                            const std::string &, const std::string &, const std::string &,
                            const std::string &) {
    visto = doc + "/" + inf;
    if (xml == "<trocar/>") xml = "<trocado/>";
  });
  EXPECT_EQ(ssl.Assinar("<trocar/>", "NFe", "infNFe"), "<trocado/>");
  EXPECT_EQ(chamadas, 0);
  EXPECT_EQ(visto, "NFe/infNFe");
  EXPECT_EQ(ssl.Assinar("<manter/>", "NFe", "infNFe"), "<assinado/>");
  EXPECT_EQ(chamadas, 1);
}

}  // namespace
