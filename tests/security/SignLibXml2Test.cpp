// The libxml2 signer: the exact template, where the signature goes, the
// tidy output, agreement with the independent xmlsec1 (its verifier and its
// own signature over the same template), re-signing, and the failures.
#include <gtest/gtest.h>

#include <regex>

#include "SecurityTestUtil.h"
#include "SignTestNotas.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

using signtest::Conteudo;
using signtest::Ocorrencias;

const std::string NsDSig = "http://www.w3.org/2000/09/xmldsig#";
const std::string IdNota = "NFe35210452567322000119550010000000224922299865";

using sectest::MensagemDe;

class AssinaturaTest : public ::testing::Test {
protected:
  void SetUp() override { FSSL = sectest::ComponenteComEmpresa(); }

  std::string Assinar(const std::string &xml) { return FSSL->Assinar(xml, "NFe", "infNFe"); }

  bool Verificar(const std::string &xml, std::string &erro) {
    return FSSL->VerificarAssinatura(xml, erro, "infNFe");
  }

  // The independent check: xmlsec1 over a file holding `xml`.
  testsupport::TResultadoComando Xmlsec1Verifica(const std::string &xml) {
    const auto arquivo = FTmp / "nota.xml";
    testsupport::WriteFile(arquivo, xml);
    return testsupport::ExecutarComando(
        "xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 " +
        testsupport::Aspas(arquivo.string()));
  }

  std::unique_ptr<TDFeSSL> FSSL;
  testsupport::TempDir FTmp;
};

TEST(TemplateAssinaturaTest, TextoExatoDoModeloSHA1) {
  const std::string esperado =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"A1\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
      "<Reference URI=\"#NFe1\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
      "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
      "<KeyInfo></KeyInfo></Signature>";
  EXPECT_EQ(TDFeSSLXmlSignLibXml2::TemplateAssinatura(dgstSHA1, "#NFe1", " Id=\"A1\"", false),
            esperado);
  const std::string comX509 =
      TDFeSSLXmlSignLibXml2::TemplateAssinatura(dgstSHA1, "#NFe1", "", true);
  EXPECT_NE(comX509.find("<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data>"
                         "</KeyInfo></Signature>"),
            std::string::npos);
}

TEST(TemplateAssinaturaTest, AlgoritmosSeguemODigest) {
  struct Caso {
    TSSLDgst Dgst;
    const char *Assinatura, *Digest;
  };
  const Caso casos[] = {
      {dgstSHA1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
       "http://www.w3.org/2000/09/xmldsig#sha1"},
      {dgstMD5, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
       "http://www.w3.org/2000/09/xmldsig#sha1"},
      {dgstSHA256, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
       "http://www.w3.org/2001/04/xmlenc#sha256"},
      {dgstSHA512, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
       "http://www.w3.org/2001/04/xmlenc#sha512"},
  };
  for (const Caso &c : casos) {
    const std::string t = TDFeSSLXmlSignLibXml2::TemplateAssinatura(c.Dgst, "", "", false);
    EXPECT_NE(t.find(std::string("<SignatureMethod Algorithm=\"") + c.Assinatura + "\" />"),
              std::string::npos)
        << c.Dgst;
    EXPECT_NE(t.find(std::string("<DigestMethod Algorithm=\"") + c.Digest + "\" />"),
              std::string::npos)
        << c.Dgst;
  }
}

TEST(TemplateAssinaturaTest, SelectionNamespacesSempreComDs) {
  const std::string ds = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
  struct Caso {
    std::string Entrada, Saida;
  };
  const Caso casos[] = {
      {"", ds},
      {"xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\"",
       ds + " xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\""},
      {ds + " xmlns:x=\"urn:x\"", ds + " xmlns:x=\"urn:x\""},
      {ds, ds},
  };
  for (const Caso &c : casos)
    EXPECT_EQ(TDFeSSLXmlSignLibXml2::AjustarSelectionNamespaces(c.Entrada), c.Saida) << c.Entrada;
}

TEST_F(AssinaturaTest, NotaAssinadaTemOModeloPreenchidoDepoisDeInfNFe) {
  const std::string original = signtest::NFe400SemAssinatura();
  const std::string assinado = Assinar(original);

  // Everything but the signature is the input byte for byte, and the
  // signature is the template with its three values, just before </NFe>.
  const auto inicio = assinado.find("<Signature");
  ASSERT_NE(inicio, std::string::npos);
  EXPECT_EQ(assinado.substr(0, inicio), original.substr(0, original.rfind("</NFe>")));
  EXPECT_TRUE(assinado.ends_with("</Signature></NFe>"));
  EXPECT_EQ(assinado.rfind("</infNFe>", inicio) + 9, inicio);

  TDFeSSLXmlSignLibXml2::TValoresAssinatura valores;
  valores.DigestValue = Conteudo(assinado, "DigestValue");
  valores.SignatureValue = Conteudo(assinado, "SignatureValue");
  valores.X509Certificate = Conteudo(assinado, "X509Certificate");
  EXPECT_EQ(assinado.substr(inicio, assinado.size() - 6 - inicio),
            TDFeSSLXmlSignLibXml2::TemplateAssinatura(dgstSHA1, "#" + IdNota, "", true, valores));

  // SHA-1 digest: 20 bytes; RSA-2048: 256 bytes; the certificate as DER Base64.
  EXPECT_EQ(valores.DigestValue.size(), 28u);
  EXPECT_EQ(valores.SignatureValue.size(), 344u);
  EXPECT_EQ(valores.X509Certificate, ssl::Base64Encode(sectest::Empresa().CertDer()));
  for (const std::string *v : std::initializer_list<const std::string *>{
           &valores.SignatureValue, &valores.X509Certificate, &assinado}) {
    EXPECT_EQ(v->find('\n'), std::string::npos);
    EXPECT_EQ(v->find('\r'), std::string::npos);
  }
  EXPECT_EQ(valores.SignatureValue.find(' '), std::string::npos);
  EXPECT_EQ(valores.X509Certificate.find(' '), std::string::npos);

  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
  const auto r = Xmlsec1Verifica(assinado);
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
}

TEST_F(AssinaturaTest, MesmosValoresQueOXmlsec1SobreOMesmoModelo) {
  // RSA PKCS #1 v1.5 is deterministic: the same canonical SignedInfo and key
  // give the same SignatureValue, so xmlsec1's signature of our template
  // must equal ours bit for bit.
  const std::string original = signtest::NFe400SemAssinatura();
  std::string modelo = original;
  modelo.insert(modelo.rfind("</NFe>"),
                TDFeSSLXmlSignLibXml2::TemplateAssinatura(dgstSHA1, "#" + IdNota, "", true));
  const auto entrada = FTmp / "modelo.xml", saida = FTmp / "assinado.xml";
  const auto cert = FTmp / "cert.pem", chave = FTmp / "chave.pem";
  testsupport::WriteFile(entrada, modelo);
  sectest::Empresa().WritePem(cert, chave);
  const auto r = testsupport::ExecutarComando(
      "xmlsec1 --sign --privkey-pem " + testsupport::Aspas(chave.string() + "," + cert.string()) +
      " --id-attr:Id infNFe --output " + testsupport::Aspas(saida.string()) + " " +
      testsupport::Aspas(entrada.string()));
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  auto semBrancos = [](std::string s) {
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    return s;
  };
  const std::string delesXml = testsupport::ReadFile(saida);
  const std::string nosso = Assinar(original);
  EXPECT_EQ(semBrancos(Conteudo(delesXml, "DigestValue")), Conteudo(nosso, "DigestValue"));
  EXPECT_EQ(semBrancos(Conteudo(delesXml, "SignatureValue")), Conteudo(nosso, "SignatureValue"));
}

TEST_F(AssinaturaTest, ComInfNFeSuplAAssinaturaVemDepoisDele) {
  std::string xml = signtest::NFe400SemAssinatura();
  const std::string supl =
      "<infNFeSupl><qrCode><![CDATA[https://exemplo/qrcode?p=1|2|3]]></qrCode>"
      "<urlChave>https://exemplo/consulta</urlChave></infNFeSupl>";
  xml.insert(xml.rfind("</NFe>"), supl);
  const std::string assinado = Assinar(xml);
  EXPECT_NE(assinado.find("</infNFeSupl><Signature xmlns=\"" + NsDSig + "\">"), std::string::npos);
  EXPECT_TRUE(assinado.ends_with("</Signature></NFe>"));
  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
  EXPECT_EQ(Xmlsec1Verifica(assinado).Codigo, 0);
}

TEST_F(AssinaturaTest, NotaJaAssinadaEhAssinadaDeNovoNoLugar) {
  const std::string assinado = Assinar(signtest::NFe400SemAssinatura());
  // The note is changed after signing (as a repair does) and signed again:
  // still one signature, and it now covers the new content.
  std::string alterado = assinado;
  const auto p = alterado.find("<natOp>");
  alterado.replace(p, 7 + 13, "<natOp>VENDA DE MERCADORIA");
  ASSERT_NE(alterado.find("<natOp>VENDA DE MERCADORIA</natOp>"), std::string::npos);
  std::string erro;
  EXPECT_FALSE(Verificar(alterado, erro));

  const std::string reassinado = Assinar(alterado);
  EXPECT_EQ(Ocorrencias(reassinado, "<Signature xmlns"), 1u);
  EXPECT_EQ(Ocorrencias(reassinado, "<X509Certificate>"), 1u);
  EXPECT_NE(Conteudo(reassinado, "DigestValue"), Conteudo(assinado, "DigestValue"));
  EXPECT_EQ(reassinado.find('\n'), std::string::npos);
  EXPECT_TRUE(Verificar(reassinado, erro)) << erro;
  EXPECT_EQ(Xmlsec1Verifica(reassinado).Codigo, 0);

  // Signing an unchanged signed note gives the same values.
  EXPECT_EQ(Conteudo(Assinar(assinado), "SignatureValue"), Conteudo(assinado, "SignatureValue"));
}

TEST_F(AssinaturaTest, QuebrasDeLinhaSaemAntesDeAssinar) {
  // An indented note: the line breaks are gone from the result, and the
  // signature still verifies because it was computed without them.
  std::string xml = signtest::NFe400SemAssinatura();
  xml = std::regex_replace(xml, std::regex("><"), ">\r\n  <");
  const std::string assinado = Assinar(xml);
  EXPECT_EQ(assinado.find('\n'), std::string::npos);
  EXPECT_EQ(assinado.find('\r'), std::string::npos);
  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
  EXPECT_EQ(Xmlsec1Verifica(assinado).Codigo, 0);
}

TEST_F(AssinaturaTest, DeclaracaoUTF8Permanece) {
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string assinado = Assinar(declaracao + signtest::NFe400SemAssinatura());
  EXPECT_TRUE(assinado.starts_with(declaracao + "<NFe xmlns="));
  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
}

TEST_F(AssinaturaTest, TextoLatin1DeclaradoSaiEmUTF8) {
  // A note declared ISO-8859-1 (accented text as single bytes) comes back
  // as UTF-8 without that declaration, signed over the same characters.
  std::string xml = signtest::NFe400SemAssinatura();
  xml.replace(xml.find("<natOp>"), 7 + 13,
              "<natOp>VENDA PE\xC7"
              "AS");
  const std::string assinado = Assinar("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + xml);
  EXPECT_TRUE(assinado.starts_with("<NFe xmlns="));
  EXPECT_NE(assinado.find("<natOp>VENDA PE\xC3\x87"
                          "AS</natOp>"),
            std::string::npos);
  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
  EXPECT_EQ(Xmlsec1Verifica(assinado).Codigo, 0);
}

TEST_F(AssinaturaTest, SHA256QuandoPedido) {
  FSSL->SetSSLDgst(dgstSHA256);
  const std::string assinado = Assinar(signtest::NFe400SemAssinatura());
  EXPECT_NE(assinado.find("xmldsig-more#rsa-sha256"), std::string::npos);
  EXPECT_EQ(Conteudo(assinado, "DigestValue").size(), 44u);
  std::string erro;
  EXPECT_TRUE(Verificar(assinado, erro)) << erro;
  EXPECT_EQ(Xmlsec1Verifica(assinado).Codigo, 0);
}

TEST_F(AssinaturaTest, ElementoSemIdDaReferenciaVazia) {
  // No Id: the reference is the whole document (URI="").
  const std::string xml = "<Raiz xmlns=\"urn:teste\"><Dados>1</Dados></Raiz>";
  const std::string assinado = FSSL->Assinar(xml, "Raiz", "Dados");
  EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
  std::string erro;
  EXPECT_TRUE(FSSL->VerificarAssinatura(assinado, erro)) << erro;
}

TEST_F(AssinaturaTest, FalhasDeAssinatura) {
  const std::string nota = signtest::NFe400SemAssinatura();
  struct Caso {
    std::string Xml, DocElement, Mensagem;
  };
  const Caso casos[] = {
      {nota, "enviNFe", "Não encontrei final do elemento: </enviNFe>"},
      {"<NFe><infNFe Id=\"NFe1></infNFe></NFe>", "NFe", "Não encontrei inicio do URI: aspas final"},
      {"<NFe><infNFe Id=NFe1></infNFe></NFe>", "NFe", "Não encontrei inicio do URI: aspas inicial"},
      {"<NFe><infNFe Id=\"NFe1\"><a></infNFe></NFe>", "NFe",
       "Não foi possível carregar XML\r\nErr: "},
      {"<!DOCTYPE NFe [<!ENTITY x \"y\">]><NFe><infNFe Id=\"NFe1\">&x;</infNFe></NFe>", "NFe",
       "Não foi possível carregar XML"},
      {"<NFe><!-- Id=\"NFe9\" --><infNFe/></NFe>", "NFe",
       "Elemento com Id \"NFe9\" não encontrado"},
  };
  for (const Caso &c : casos) {
    const std::string msg = MensagemDe([&] { FSSL->Assinar(c.Xml, c.DocElement, "infNFe"); });
    EXPECT_TRUE(msg.starts_with(c.Mensagem)) << c.Xml << " -> " << msg;
  }
  // Nothing was signed with a template the text does not contain.
  EXPECT_EQ(MensagemDe([&] {
              FSSL->Assinar("<NFe><infNFe Id=\"NFe1\"/></NFe>", "NFe", "infNFe", "//ds:Assinatura");
            }),
            "É preciso carregar o template antes de assinar.");
}

TEST(AssinaturaSemCertificadoTest, SemCertificadoNaoAssina) {
  TDFeSSL ssl;
  ssl.SetSSLLib(libOpenSSL);
  const std::string msg =
      MensagemDe([&] { ssl.Assinar(signtest::NFe400SemAssinatura(), "NFe", "infNFe"); });
  EXPECT_NE(msg, "(nenhuma exceção)");
}

// --- verification -----------------------------------------------------------------

TEST_F(AssinaturaTest, VerificacaoRecusaOQueFoiMexido) {
  const std::string assinado = Assinar(signtest::NFe400SemAssinatura());
  std::string erro;
  ASSERT_TRUE(Verificar(assinado, erro)) << erro;

  auto trocar = [&](const std::string &de, const std::string &para) {
    std::string r = assinado;
    const auto p = r.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) r.replace(p, de.size(), para);
    return r;
  };
  const std::string certificado = Conteudo(assinado, "X509Certificate");
  const std::string valor = Conteudo(assinado, "SignatureValue");
  std::string valorTrocado = valor;
  valorTrocado[10] = valorTrocado[10] == 'A' ? 'B' : 'A';
  // A second infNFe with the same Id, placed before the signed one: the
  // classic wrapping of a signature around other content.
  const auto ini = assinado.find("<infNFe"), fim = assinado.find("</infNFe>") + 9;
  std::string embrulhado = assinado;
  embrulhado.insert(ini, assinado.substr(ini, fim - ini));

  struct Caso {
    std::string Xml, InfElement, Inicio;
  };
  const Caso casos[] = {
      {trocar("<nNF>22</nNF>", "<nNF>23</nNF>"), "infNFe",
       "Assinatura inválida: o DigestValue não confere"},
      {trocar("<X509Data><X509Certificate>" + certificado + "</X509Certificate></X509Data>", ""),
       "infNFe", "Erro ao ler <X509Data> da Assinatura"},
      {trocar(certificado, "QUJD"), "infNFe", "Erro obter a Chave Publica de <X509Certificate>"},
      {trocar(valor, valorTrocado), "infNFe", "Assinatura inválida: o SignatureValue não confere"},
      {signtest::SemAssinatura(assinado), "infNFe", "O documento não tem assinatura digital"},
      {assinado.substr(0, assinado.size() - 3), "infNFe",
       "Não foi possível carregar o arquivo.\r\nErr: "},
      {embrulhado, "infNFe",
       "Erro ao verificar assinatura do arquivo: Id \"" + IdNota + "\" repetido"},
      {assinado, "infEvento", "A assinatura não se refere ao elemento <infEvento>"},
  };
  for (const Caso &c : casos) {
    EXPECT_FALSE(FSSL->VerificarAssinatura(c.Xml, erro, c.InfElement)) << c.Inicio;
    EXPECT_TRUE(erro.starts_with(c.Inicio)) << erro;
  }
}

TEST_F(AssinaturaTest, CertificadoDeOutraPessoaNaoPassa) {
  // The signature values stay, the certificate is someone else's.
  const std::string assinado = Assinar(signtest::NFe400SemAssinatura());
  const auto outro = sectest::CA().Issue(nfetest::PedidoEmpresa("OUTRA EMPRESA:11222333000181"));
  std::string xml = assinado;
  const std::string atual = Conteudo(assinado, "X509Certificate");
  xml.replace(xml.find(atual), atual.size(), ssl::Base64Encode(outro.CertDer()));
  std::string erro;
  EXPECT_FALSE(Verificar(xml, erro));
  EXPECT_TRUE(erro.starts_with("Assinatura inválida: o SignatureValue não confere")) << erro;
}

}  // namespace
