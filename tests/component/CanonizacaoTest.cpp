// The direct Canonical XML writer used for signing gives exactly what
// libxml2's canonicalisation gives: over the shared signed documents and
// over documents made to exercise namespaces, attribute order, escaping and
// the node kinds; and it declines what it does not handle.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <filesystem>
#include <string>

#include "NotaArquivoTestUtil.h"

namespace {

using notaarquivo::PrimeiroElemento;

struct TComparacao {
  bool Aceitou = false;
  std::string Direto, LibXml2;
};

TComparacao Comparar(const std::string &xml, const std::string &apice,
                     const std::string &excluido) {
  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(xml, erro);
  EXPECT_TRUE(doc) << erro.Mensagem;
  TComparacao c;
  if (!doc) return c;
  xmlNode *raiz = xmlDocGetRootElement(doc.get());
  xmlNode *a = PrimeiroElemento(raiz, apice.c_str());
  xmlNode *x = excluido.empty() ? nullptr : PrimeiroElemento(raiz, excluido.c_str());
  EXPECT_NE(a, nullptr) << apice;
  if (!a) return c;
  c.Aceitou = c14n::Subarvore(a, x, c.Direto);
  c.LibXml2 = c14n::SubarvoreLibXml2(doc.get(), a, x);
  return c;
}

TEST(CanonizacaoTest, IgualALibXml2NasAmostras) {
  int comparadas = 0;
  for (const auto &e :
       std::filesystem::directory_iterator(testsupport::SharedDir() / "samples" / "signed")) {
    const std::string xml = testsupport::ReadFile(e.path());
    for (const char *inf : {"infNFe", "infEvento", "infInut"}) {
      if (xml.find(std::string("<") + inf + " ") == std::string::npos) continue;
      const TComparacao c = Comparar(xml, inf, "Signature");
      EXPECT_TRUE(c.Aceitou) << e.path();
      EXPECT_EQ(c.Direto, c.LibXml2) << e.path();
      ++comparadas;
    }
  }
  EXPECT_GE(comparadas, 12);
}

TEST(CanonizacaoTest, IgualALibXml2EmCasosDificeis) {
  struct Caso {
    const char *Nome;
    std::string Xml, Apice, Excluido;
  };
  const Caso casos[] = {
      {"namespaces herdados, prefixos e redeclarações",
       "<r xmlns=\"urn:a\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><alvo xmlns:z=\"urn:z\">"
       "<p:x xmlns:p=\"urn:p\"><y xmlns=\"urn:b\"><w xmlns=\"urn:b\"/></y></p:x>"
       "<q:k xmlns:q=\"urn:outro\"/></alvo></r>",
       "alvo", ""},
      {"xmlns vazio", "<r xmlns=\"urn:a\"><alvo><b xmlns=\"\"><c xmlns=\"\"/></b></alvo></r>",
       "alvo", ""},
      {"padrão vazio no ápice",
       "<r><alvo xmlns=\"\"><b xmlns=\"urn:x\"><c xmlns=\"\"/></b></alvo></r>", "alvo", ""},
      {"ordem dos atributos",
       "<r xmlns:b=\"urn:b\" xmlns:a=\"urn:z\"><alvo z=\"1\" b:m=\"2\" a:m=\"3\" a=\"4\" "
       "xml:lang=\"pt\" b:a=\"5\"/></r>",
       "alvo", ""},
      {"escapes em texto e atributos",
       "<alvo v=\"a&amp;b&lt;c&quot;d&#9;e&#10;f&#13;g'h&gt;\">x &amp; y &lt; z &gt; w&#13;"
       " \"aspas\" 'apos' &#xE9;ç</alvo>",
       "alvo", ""},
      {"CDATA, comentário e instrução",
       "<r><alvo><![CDATA[<a&b>]]><!-- fora --><?pi conteudo?><?vazia?></alvo></r>", "alvo", ""},
      {"assinatura envelopada dentro do ápice",
       "<r xmlns=\"urn:a\"><alvo Id=\"1\">antes<Signature xmlns=\"urn:ds\"><S/></Signature>"
       "depois</alvo></r>",
       "alvo", "Signature"},
      {"assinatura fora do ápice",
       "<NFe xmlns=\"urn:nfe\"><alvo Id=\"1\"><a>1</a></alvo><Signature xmlns=\"urn:ds\"/></NFe>",
       "alvo", "Signature"},
      {"espaços entre elementos", "<r>\n  <alvo>\n    <a> 1 </a>\n  </alvo>\n</r>", "alvo", ""},
  };
  for (const Caso &c : casos) {
    const TComparacao r = Comparar(c.Xml, c.Apice, c.Excluido);
    EXPECT_TRUE(r.Aceitou) << c.Nome;
    EXPECT_EQ(r.Direto, r.LibXml2) << c.Nome;
  }
}

TEST(CanonizacaoTest, RecusaOQueDeixaParaALibXml2) {
  // xml:* attributes above the apex are inherited by Canonical XML 1.0.
  const TComparacao c = Comparar("<r xml:lang=\"pt\"><alvo><a/></alvo></r>", "alvo", "");
  EXPECT_FALSE(c.Aceitou);
  EXPECT_TRUE(c.Direto.empty());
  EXPECT_NE(c.LibXml2.find("xml:lang=\"pt\""), std::string::npos) << c.LibXml2;
}

}  // namespace
