// Forged documents built from a genuinely signed note: each keeps a signature
// that is cryptographically sound, and each must be refused because that
// signature does not vouch for the note a reader takes from the document.
#include <gtest/gtest.h>

#include <functional>

#include "SecurityTestUtil.h"
#include "SignTestNotas.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"

namespace {

using Verificadas = std::vector<TDFeSSLXmlSignLibXml2::TAssinaturaVerificada>;

// IdA and IdB are the keys of the two genuinely signed notes; IdForjado appears only in the forged
// infNFe content.
const std::string IdA = "NFe35210452567322000119550010000000224922299865";
const std::string IdB = "NFe35210452567322000119550010000000234922299860";
const std::string IdForjado = "NFe35210452567322000119550010000000999922299861";

// Each call returns a new, caller-owned TDFeSSL on the OpenSSL backend, loaded from the
// certificate's PFX with the shared test password.
std::unique_ptr<TDFeSSL> Componente(const nfetest::TestCertificate &certificado) {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLLib(libOpenSSL);
  ssl->SetDadosPFX(certificado.Pfx(nfetest::TestPassword()));
  ssl->SetSenha(nfetest::TestPassword());
  return ssl;
}

// A company certificate carrying its CNPJ as ICP-Brasil writes it (the
// sample's issuer has wrong check digits, so its common name would not do).
nfetest::TestCertificate Certificado(const std::string &nome, const std::string &cnpj) {
  // The subject's common name is "nome:cnpj" and the CNPJ also goes in the otherName field. The
  // checks on Titular below rely on that common name.
  auto pedido = nfetest::PedidoEmpresa(nome + ":" + cnpj);
  pedido.CnpjOtherName = cnpj;
  return sectest::CA().Issue(pedido);
}
// The issuer of the sample note and another company.
const nfetest::TestCertificate &Emissor() {
  // Function-local statics issue each certificate once and share it across all tests in the
  // process.
  static const auto c = Certificado("EMISSOR", "52567322000119");
  return c;
}
const nfetest::TestCertificate &OutraEmpresa() {
  static const auto c = Certificado("OUTRA", "99888777000166");
  return c;
}

// Replaces only the first match. A missing pattern fails the current test but still returns the
// text unchanged, so the test can continue and report the rest.
std::string Trocar(std::string texto, const std::string &de, const std::string &para) {
  const auto p = texto.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) texto.replace(p, de.size(), para);
  return texto;
}

// The text from the first "<tag" (followed by a blank or ">") to its "</tag>".
std::string Elemento(const std::string &xml, const std::string &tag) {
  // The blank or '>' after the tag keeps longer names that share the prefix from matching. The end
  // is searched from the start found, and if no start was found, both searches give npos and the
  // result is "".
  auto a = xml.find("<" + tag + " ");
  if (a == std::string::npos) a = xml.find("<" + tag + ">");
  const auto b = xml.find("</" + tag + ">", a);
  if (a == std::string::npos || b == std::string::npos) return "";
  // The length adds tag.size()+3 for "</", the tag and ">". For "Reference", that closing is 12
  // characters.
  return xml.substr(a, b + tag.size() + 3 - a);
}

class AssinaturaForjadaTest : public ::testing::Test {
protected:
  // The three genuine documents are signed once for the whole suite. They are kept behind static
  // pointers, which TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    auto ssl = Componente(Emissor());
    const std::string semAssinatura = signtest::NFe400SemAssinatura();
    // Assinar signs the infNFe element inside NFe and returns the whole signed text.
    FA = new std::string(ssl->Assinar(semAssinatura, "NFe", "infNFe"));
    // Note B: another number and key of the same issuer.
    std::string b = Trocar(semAssinatura, IdA, IdB);
    // Note B also needs a different number, so both Id and nNF change before it is signed.
    b = Trocar(b, "<nNF>22</nNF>", "<nNF>23</nNF>");
    FB = new std::string(ssl->Assinar(b, "NFe", "infNFe"));
    // A cancellation of the same issuer, genuinely signed.
    const std::string evento =
        "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento "
        "Id=\"ID1101113521045256732200011955001000000022492229986501\"><cOrgao>35</cOrgao>"
        "<tpAmb>2</tpAmb><CNPJ>52567322000119</CNPJ><chNFe>" +
        IdA.substr(3) +
        "</chNFe><dhEvento>2021-04-26T18:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
        "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
        "<descEvento>Cancelamento</descEvento><nProt>135210000000001</nProt><xJust>Teste de "
        "cancelamento da nota</xJust></detEvento></infEvento></evento>";
    // An event is signed with its own element names, giving a genuine signature whose reference is
    // an event Id and not a note Id.
    FEvento = new std::string(ssl->Assinar(evento, "evento", "infEvento"));
  }
  static void TearDownTestSuite() {
    delete FA;
    delete FB;
    delete FEvento;
  }

  // The text without its XML declaration.
  static std::string Corpo(const std::string &xml) {
    // Only a leading declaration is cut, up to just after "?>". This lets two signed documents sit
    // inside one lot.
    return xml.starts_with("<?xml") ? xml.substr(xml.find("?>") + 2) : xml;
  }
  static std::string Lote(const std::string &a, const std::string &b) {
    // Each note keeps its own signature inside the enviNFe lot.
    return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><idLote>1</idLote>"
           "<indSinc>1</indSinc>" +
           Corpo(a) + Corpo(b) + "</enviNFe>";
  }

  static std::string *FA, *FB, *FEvento;
};

std::string *AssinaturaForjadaTest::FA = nullptr;
std::string *AssinaturaForjadaTest::FB = nullptr;
std::string *AssinaturaForjadaTest::FEvento = nullptr;

TEST_F(AssinaturaForjadaTest, AsGenuinasVerificamAquiENoXmlsec1) {
  testsupport::TempDir tmp;
  // Each genuine note must pass both the library and the xmlsec1 command, which must exit with 0.
  // "--id-attr:Id infNFe" tells xmlsec1 which attribute the "#Id" reference names.
  for (const std::string *xml : {FA, FB}) {
    std::string erro;
    const Verificadas v = TDFeSSLXmlSignLibXml2::VerificarDocumento(*xml, erro);
    ASSERT_EQ(v.size(), 1u) << erro;
    EXPECT_TRUE(v[0].Valida()) << v[0].Erro;
    // Documento is the CNPJ taken from the signing certificate.
    EXPECT_EQ(v[0].Documento, "52567322000119");
    EXPECT_TRUE(v[0].Titular.starts_with("CN=EMISSOR:52567322000119")) << v[0].Titular;
    testsupport::WriteFile(tmp / "nota.xml", *xml);
    EXPECT_EQ(testsupport::ExecutarComando(
                  "xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 " +
                  testsupport::Aspas((tmp / "nota.xml").string()))
                  .Codigo,
              0);
  }
  std::string erro;
  // A lot gives one result per note, in document order, each checked against its own Id.
  const Verificadas lote = TDFeSSLXmlSignLibXml2::VerificarDocumento(Lote(*FA, *FB), erro);
  ASSERT_EQ(lote.size(), 2u) << erro;
  EXPECT_TRUE(lote[0].Valida() && lote[1].Valida()) << lote[0].Erro << lote[1].Erro;
  EXPECT_EQ(lote[0].Id, IdA);
  EXPECT_EQ(lote[1].Id, IdB);
}

TEST_F(AssinaturaForjadaTest, DocumentosForjadosSaoRecusados) {
  const std::string a = Corpo(*FA);
  const std::string infA = Elemento(a, "infNFe");
  const std::string assinaturaA = Elemento(a, "Signature");
  const std::string assinaturaB = Elemento(Corpo(*FB), "Signature");
  // What an attacker wants read: the same note for R$ 0,01 under another Id.
  const std::string infForjado =
      Trocar(Trocar(infA, IdA, IdForjado), "<vNF>15.00</vNF>", "<vNF>0.01</vNF>");
  const std::string abreNFe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  const std::string eventoInf = Elemento(Corpo(*FEvento), "infEvento");
  const std::string eventoAssinatura = Elemento(Corpo(*FEvento), "Signature");
  // The certificate text of the genuine signature is reused to build the duplicated KeyInfo,
  // X509Data and X509Certificate cases.
  const std::string certificado = signtest::Conteudo(a, "X509Certificate");
  const std::string x509Data =
      "<X509Data><X509Certificate>" + certificado + "</X509Certificate></X509Data>";
  // Another company's certificate signs the forged note for itself.
  const std::string deOutraEmpresa =
      Componente(OutraEmpresa())
          ->Assinar(signtest::SemAssinatura(Trocar(a, "<vNF>15.00</vNF>", "<vNF>0.01</vNF>")),
                    "NFe", "infNFe");

  struct Caso {
    const char *Nome;
    std::string Xml;
    // Erro is matched as a substring of everything reported, not as the whole message.
    std::string Erro;  // what the refused signature (or the document) is told
  };
  // The first cases pair a genuine signature with content it does not cover: the signed infNFe
  // hidden elsewhere, a repeated Id, an event's signature or another note's signature. Later cases
  // break the shape of the signature itself, or the signer is another company. In the NUL case,
  // the byte sits at 0-based index FA->size(), and the loader's "Pos" is that index plus one.
  const Caso casos[] = {
      {"assinada escondida em ds:Object",
       abreNFe + infForjado +
           Trocar(assinaturaA, "</KeyInfo>", "</KeyInfo><Object>" + infA + "</Object>") + "</NFe>",
       "a assinatura de <NFe> se refere a \"#" + IdA +
           "\" (/NFe/Signature/Object/infNFe), não ao "
           "seu <infNFe> (Id \"" +
           IdForjado + "\")"},
      {"assinada depois da assinatura", abreNFe + infForjado + assinaturaA + infA + "</NFe>",
       "a assinatura não é o último elemento de <NFe>: depois dela vem <infNFe>"},
      {"assinada sob elemento de outro namespace",
       abreNFe + infForjado + "<x:extra xmlns:x=\"urn:outro\">" + infA + "</x:extra>" +
           assinaturaA + "</NFe>",
       "a assinatura de <NFe> se refere a \"#" + IdA + "\" (/NFe/extra/infNFe), não ao seu"},
      {"mesmo Id na forjada e na escondida",
       abreNFe + Trocar(infForjado, IdForjado, IdA) +
           Trocar(assinaturaA, "</KeyInfo>", "</KeyInfo><Object>" + infA + "</Object>") + "</NFe>",
       "Id \"" + IdA + "\" repetido"},
      {"Id da nota em outro elemento", Trocar(a, "<natOp>", "<natOp Id=\"" + IdA + "\">"),
       "Id \"" + IdA + "\" repetido"},
      {"assinatura genuína de um evento",
       abreNFe + infForjado +
           Trocar(eventoAssinatura, "</KeyInfo>", "</KeyInfo><Object>" + eventoInf + "</Object>") +
           "</NFe>",
       "a assinatura de <NFe> se refere a \"#ID110111"},
      {"lote: B com a assinatura de A", Lote(*FA, Trocar(Corpo(*FB), assinaturaB, assinaturaA)),
       "a assinatura de <NFe> se refere a \"#" + IdA +
           "\" (/enviNFe/NFe/infNFe), não ao seu "
           "<infNFe> (Id \"" +
           IdB + "\")"},
      {"lote: B sem assinatura", Lote(*FA, Trocar(Corpo(*FB), assinaturaB, "")),
       "O elemento <NFe> não tem assinatura digital"},
      {"byte 0 e uma nota forjada depois",
       *FA + std::string(1, '\0') + abreNFe + infForjado + "</NFe>",
       "Não foi possível carregar o arquivo.\r\nErr: 9, Lin: 1, Pos: " +
           std::to_string(FA->size() + 1) + " - O XML tem um byte 0 (NUL) na posição " +
           std::to_string(FA->size())},
      {"dois KeyInfo", Trocar(a, "</KeyInfo>", "</KeyInfo><KeyInfo>" + x509Data + "</KeyInfo>"),
       "A assinatura tem 2 elementos <KeyInfo>; deve ter um só"},
      {"dois certificados", Trocar(a, "</X509Data>", "</X509Data>" + x509Data),
       "A assinatura tem 2 elementos <X509Data>; deve ter um só"},
      {"dois X509Certificate",
       Trocar(a, "</X509Certificate>",
              "</X509Certificate><X509Certificate>" + certificado + "</X509Certificate>"),
       "A assinatura tem 2 elementos <X509Certificate>; deve ter um só"},
      {"duas assinaturas na nota", Trocar(a, "</NFe>", assinaturaA + "</NFe>"),
       "<NFe> tem 2 assinaturas; deve ter uma só"},
      {"duas referências",
       Trocar(a, "</Reference>", "</Reference>" + Elemento(assinaturaA, "Reference")),
       "a assinatura tem 2 referências (Reference); deve ter exatamente uma"},
      {"certificado de outra empresa", deOutraEmpresa,
       "Assinada com o certificado de outra empresa: CNPJ 99888777000166, cuja raiz (99888777) "
       "não é a do emitente, CNPJ 52567322000119 (raiz 52567322)"},
  };
  // A case counts as refused when no signature result comes back or any result is invalid. The
  // expected text may appear in the document-level error or in any signature's error.
  for (const Caso &c : casos) {
    std::string erro;
    const Verificadas v = TDFeSSLXmlSignLibXml2::VerificarDocumento(c.Xml, erro);
    std::string motivos = erro;
    bool recusada = v.empty();
    for (const auto &x : v) {
      motivos += x.Erro + "\n";
      recusada = recusada || !x.Valida();
    }
    EXPECT_TRUE(recusada) << c.Nome;
    EXPECT_NE(motivos.find(c.Erro), std::string::npos) << c.Nome << ":\n" << motivos;
  }
}

// Who signed is told even when the signature is refused for it.
TEST_F(AssinaturaForjadaTest, CertificadoDeOutraEmpresaDizQuemAssinou) {
  const std::string xml =
      Componente(OutraEmpresa())->Assinar(signtest::SemAssinatura(*FA), "NFe", "infNFe");
  std::string erro;
  const Verificadas v = TDFeSSLXmlSignLibXml2::VerificarDocumento(xml, erro);
  ASSERT_EQ(v.size(), 1u) << erro;
  EXPECT_FALSE(v[0].Valida());
  EXPECT_TRUE(v[0].Titular.starts_with("CN=OUTRA:99888777000166")) << v[0].Titular;
  EXPECT_EQ(v[0].Documento, "99888777000166");
  // The same signature is sound for whoever does not ask whose it is.
  std::string semEmitente;
  // Without an issuer to compare against, the same signature verifies. This shows the refusal
  // above comes only from the CNPJ check, not from the cryptography.
  EXPECT_TRUE(Componente(Emissor())->VerificarAssinatura(xml, semEmitente, "infNFe"))
      << semEmitente;
}

}  // namespace
