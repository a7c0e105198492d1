// The reader's plain form of an XML text: what it keeps, what it drops, what
// it reports; the walk of the elements and the notes of a text found by it.
#include <gtest/gtest.h>

#include <random>

#include "nfe/model/FiscalException.h"
#include "nfe/xml/LeitorDocumento.h"
#include "nfe/xml/LeitorNormalizacao.h"
#include "nfe/xml/NFeR.h"

namespace {

struct CasoForma {
  std::string entrada, forma;
};
class LeitorForma : public ::testing::TestWithParam<CasoForma> {};
TEST_P(LeitorForma, TextoBemFormadoNaFormaSimples) {
  // NormalizarXml returns the plain form in Texto and the first problem in Erro. An empty Erro
  // means no problem was found, and each row's input is streamed into the failure message so a
  // failing row names its own text.
  const leitor::TXmlNormalizado r = leitor::NormalizarXml(GetParam().entrada);
  EXPECT_EQ(r.Texto, GetParam().forma) << GetParam().entrada;
  EXPECT_EQ(r.Erro, "") << GetParam().entrada;
}
// Comments, processing instructions and the declaration vanish even when they hold tag-like text,
// and their neighbours join. CDATA becomes escaped text, and references are resolved with '<'
// written back as &lt;. Attributes get double quotes and single spaces. CR LF and lone CR become
// LF in text but a space inside attribute values, where a referenced LF or tab stays a reference.
// A '&' that starts no known entity becomes &amp;. Self-closed tags are written out as a pair, and
// zero bytes after the root are dropped.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LeitorForma,
    ::testing::Values(CasoForma{"<?xml version='1.0'?><a><!--<b>0.01</b>--><b>1<!-- -->50</b></a>",
                                "<a><b>150</b></a>"},
                      CasoForma{"<a><?pi <b>x</b>?><b>1</b></a>", "<a><b>1</b></a>"},
                      CasoForma{"<a><![CDATA[<x>&]]>&amp;</a>", "<a>&lt;x&gt;&amp;&amp;</a>"},
                      CasoForma{"<a>&#60;&#x3C;&#231;&#49;50</a>",
                                "<a>&lt;&lt;\xC3\xA7"
                                "150</a>"},
                      CasoForma{"<a\n  b = 'x\"y'\tc=\"1\"\n/>", "<a b=\"x&quot;y\" c=\"1\"></a>"},
                      CasoForma{"<vNF\n>150.00</vNF   >", "<vNF>150.00</vNF>"},
                      CasoForma{"<a>x\r\ny\rz</a>", "<a>x\ny\nz</a>"},
                      CasoForma{"<a b=\"1\r\n2\t3&#10;4&#x9;\"/>", "<a b=\"1 2 3&#10;4&#9;\"></a>"},
                      CasoForma{"<a b='&apos;&quot;&amp;'/>", "<a b=\"'&quot;&amp;\"></a>"},
                      CasoForma{"<a>M&M &nbsp; x > y &quot;</a>",
                                "<a>M&amp;M &amp;nbsp; x &gt; y &quot;</a>"},
                      CasoForma{"<ns:a xmlns:ns=\"urn:x\"><ns:b/></ns:a>",
                                "<ns:a xmlns:ns=\"urn:x\"><ns:b></ns:b></ns:a>"},
                      // Bytes 0 that only pad the end of a file.
                      CasoForma{std::string("<a/>\n\0\0", 7), "<a></a>\n"}));

struct CasoErro {
  std::string entrada, erro;
};
class LeitorFormaErro : public ::testing::TestWithParam<CasoErro> {};
// Only Erro is checked here. The message describes the first problem met while reading left to
// right.
TEST_P(LeitorFormaErro, PrimeiroProblemaDoTexto) {
  EXPECT_EQ(leitor::NormalizarXml(GetParam().entrada).Erro, GetParam().erro) << GetParam().entrada;
}
INSTANTIATE_TEST_SUITE_P(
    Tabela, LeitorFormaErro,
    ::testing::Values(
        CasoErro{"<a><b></a></b>", "XML mal formado (linha 1): </a> fecha o elemento <b>"},
        CasoErro{"<a/>\n</a>", "XML mal formado (linha 2): </a> sem elemento aberto"},
        CasoErro{"<a b='1' b='2'/>", "XML mal formado (linha 1): atributo b repetido na marca <a>"},
        CasoErro{"<a b=1/>",
                 "XML mal formado (linha 1): o valor do atributo b da marca <a> não está entre "
                 "aspas"},
        CasoErro{"<a b='<'/>",
                 "XML mal formado (linha 1): '<' no valor do atributo b da marca <a>"},
        CasoErro{"<a b='1'c='2'/>", "XML mal formado (linha 1): marca <a> mal escrita"},
        CasoErro{"<a>1 < 2</a>", "XML mal formado (linha 1): '<' que não abre uma marca: < 2</a>"},
        CasoErro{"<a>&#0;</a>",
                 "XML mal formado (linha 1): referência a um caractere que o XML não admite: &#0;"},
        CasoErro{"x<a/>", "XML mal formado (linha 1): texto fora do elemento raiz: x<a/>"},
        CasoErro{std::string("<a/>\0<b/>", 9),
                 "XML mal formado (linha 1): byte nulo (0x00) na posição 4, seguido de mais texto"},
        CasoErro{"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                 "Documento com DOCTYPE (DTD) não é aceito"},
        CasoErro{"", "XML incompleto: nenhum elemento encontrado no documento"},
        CasoErro{"<a><b>1</b><!-- sem fim",
                 "XML incompleto: o elemento <a> não foi fechado (o texto termina antes de </a>)"},
        CasoErro{"<a><b>1</b></a",
                 "XML incompleto: o elemento <a> não foi fechado (o texto termina antes de </a>)"},
        CasoErro{"<a/><", "XML incompleto: o texto termina dentro da marca <"},
        CasoErro{"<a b='1", "XML incompleto: o texto termina dentro da marca <a b='1"}));

// After an error a plain form is still produced. The bare '<' and the tag b with its unquoted
// value become escaped text, yet the later </b> is still kept as markup, and Erro carries the
// first problem.
TEST(LeitorForma, TextoMalFormadoAindaLidoComoFragmento) {
  // Readers of fragments go on: the markup that cannot be read is text.
  const auto r = leitor::NormalizarXml("<g><a>1 < 2</a><b x=1>3</b></g>");
  EXPECT_EQ(r.Texto, "<g><a>1 &lt; 2</a>&lt;b x=1&gt;3</b></g>");
  EXPECT_NE(r.Erro, "");
}

TEST(LeitorForma, ElementosPertoDaRaiz) {
  // The expected form shows single quotes turned to double and each self-closed tag written as an
  // open and close pair.
  const std::string forma = "<r><a x=\"1\"><b><c></c></b></a><d></d></r>";
  const auto r = leitor::NormalizarXml("<r><a x='1'><b><c/></b></a><d/></r>");
  ASSERT_EQ(r.Texto, forma);
  struct Esperado {
    std::string_view nome, texto;
    std::uint32_t profundidade;
  };
  const Esperado esperados[] = {{"r", forma, 0},
                                {"a", "<a x=\"1\"><b><c></c></b></a>", 1},
                                {"b", "<b><c></c></b>", 2},
                                {"d", "<d></d>", 1}};
  // Four entries, not five: <c> sits at depth 3 and is absent. The walk records elements in order
  // of their start tags, only down to depth 2, with Profundidade counting from 0 at the root.
  ASSERT_EQ(r.Elementos.size(), std::size(esperados));
  for (std::size_t i = 0; i < std::size(esperados); ++i) {
    const leitor::TElementoXml &e = r.Elementos[i];
    // NomeDaTag and AtributoDaTag read from the plain text at an entry's Inicio, so entries are
    // only meaningful together with r.Texto.
    EXPECT_EQ(leitor::NomeDaTag(r.Texto, e.Inicio), esperados[i].nome);
    // Fim is one past the end of the closing tag, so Fim - Inicio is the whole element, tags
    // included.
    EXPECT_EQ(r.Texto.substr(e.Inicio, e.Fim - e.Inicio), esperados[i].texto);
    EXPECT_EQ(e.Profundidade, esperados[i].profundidade);
  }
  EXPECT_EQ(leitor::AtributoDaTag(r.Texto, r.Elementos[1].Inicio, "x"), "1");
  // An absent attribute reads as an empty string.
  EXPECT_EQ(leitor::AtributoDaTag(r.Texto, r.Elementos[1].Inicio, "y"), "");
}

TEST(LeitorForma, TextoQueCrescePassandoDoLimiteERecusado) {
  // Every '&' of plain text is written "&amp;": 20 MiB of them pass the limit.
  std::string texto = "<a>" + std::string(std::size_t{20} << 20, '&') + "</a>";
  // Each bare '&' is written as the five bytes "&amp;", so 20 MiB of them would grow to about 100
  // MiB, past the 64 MiB limit in the message. The reader stops with that error, and the text it
  // holds stays within the limit.
  const auto r = leitor::NormalizarXml(texto);
  EXPECT_EQ(r.Erro, "O documento XML passa de 67108864 bytes, o limite do leitor");
  EXPECT_LE(r.Texto.size(), std::size_t{64} << 20);
}

// The index of tags is built while the plain form is written: it must answer
// what an index made by scanning the plain form answers.
TEST(LeitorForma, IndiceFeitoAoEscreverIgualAoFeitoPelaVarredura) {
  // A fixed seed makes the random document the same on every run, so a failure can be reproduced.
  std::mt19937 rng(1307);
  // The names include case variants (det/DET), a prefix pair (vBC/vBCST) and a prefixed name
  // (x:y): the places where a tag index could match wrongly.
  const std::vector<std::string> nomes = {"det", "DET",    "vBC",       "vBCST",     "x:y",
                                          "x",   "ICMS00", "infAdProd", "Signature", "a"};
  std::string xml = "<raiz>";
  std::vector<std::string> abertos;
  for (int i = 0; i < 3000; ++i) {
    const std::string &n = nomes[rng() % nomes.size()];
    // The cases are: an opening tag with attributes across a line break, a self-closed tag,
    // tag-like text hidden in a comment and in CDATA (which must not be indexed as tags), and a
    // close of the innermost open tag, sometimes with a space before '>'. When nothing is open,
    // case 3 falls through to a plain opening tag.
    switch (rng() % 6) {
      case 0:
        xml += "<" + n + " a='1'\n b=\"2\">";
        abertos.push_back(n);
        break;
      case 1:
        xml += "<" + n + "/>";
        break;
      case 2:
        xml += "<!--<" + n + ">--><![CDATA[<" + n + ">]]>" + std::to_string(i);
        break;
      case 3:
        if (!abertos.empty()) {
          xml += "</" + abertos.back() + (rng() % 2 ? " >" : ">");
          abertos.pop_back();
          break;
        }
        [[fallthrough]];
      default:
        xml += "<" + n + ">";
        abertos.push_back(n);
        break;
    }
  }
  // Closing every tag still open keeps the document well formed, which the ASSERT on Erro below
  // relies on.
  while (!abertos.empty()) {
    xml += "</" + abertos.back() + ">";
    abertos.pop_back();
  }
  xml += "</raiz>";
  leitor::TXmlNormalizado forma = leitor::NormalizarXml(xml);
  ASSERT_EQ(forma.Erro, "");
  // The text is copied before forma is moved. escrito takes the result together with the index
  // built while writing; varrido builds its own index by scanning the copy.
  const std::string texto = forma.Texto;
  const TLeitorTexto escrito(std::move(forma)), varrido(texto);
  TLeitorBuscas buscas;
  for (const std::string &n : nomes)
    for (bool fecha : {false, true})
      for (char fim : {'>', ' ', ':'})
        for (bool semCaixa : {false, true}) {
          // Every combination of opening or closing, name, following character and
          // case-insensitive matching is searched from about eight spread starting points. Both
          // readers must give the same position, or both npos.
          const TPadraoTag padrao(fecha, n, fim, semCaixa);
          for (std::size_t de = 0; de < texto.size(); de += texto.size() / 7 + 1)
            ASSERT_EQ(buscas.Buscar(escrito, padrao, de), buscas.Buscar(varrido, padrao, de))
                << padrao.Texto() << " de " << de;
          // Campo gives the positions of a field's opening and closing tags; the two readers must
          // agree on both.
          const auto a = buscas.Campo(escrito, n), b = buscas.Campo(varrido, n);
          ASSERT_EQ(a.abre, b.abre) << n;
          ASSERT_EQ(a.fecha, b.fecha) << n;
        }
  // Raw string searches are compared too: a prefix ending in ':' and the root's closing tag near
  // the end of the text.
  EXPECT_EQ(escrito.Buscar("<x:"), varrido.Buscar("<x:"));
  EXPECT_EQ(escrito.Buscar("</raiz"), varrido.Buscar("</raiz"));
}

// --- notes of a text -----------------------------------------------------------------

const std::string kNFe = "<NFe><infNFe Id=\"NFe1\"><ide/></infNFe></NFe>";

// Turns each range LocalizarNFes returns into its text, in the order returned, so cases can be
// written as plain strings.
std::vector<std::string> Notas(const std::string &texto) {
  std::vector<std::string> r;
  for (const TTrechoNFe &t : LocalizarNFes(texto))
    r.push_back(texto.substr(t.Inicio, t.Fim - t.Inicio));
  return r;
}

TEST(LocalizarNFes, NotasComoOXmlAsLe) {
  // A note inside nfeProc is returned as the whole nfeProc, protocol included, not as the inner
  // NFe alone.
  const std::string proc = "<nfeProc versao=\"4.00\">" + kNFe + "<protNFe/></nfeProc>";
  const std::string comMarcasNoTexto =
      "<NFe><infNFe Id=\"NFe1\"><!-- </NFe> --><x><![CDATA[</NFe><NFe>]]></x>"
      "<?pi </NFe>?></infNFe></NFe>";
  struct Caso {
    std::string texto;
    std::vector<std::string> notas;
  };
  // The declaration is not part of a note. Notes side by side, in a batch or in a SOAP envelope
  // are found one by one. Tag-like text in comments, CDATA and processing instructions is not
  // taken as tags. A note cut off at the end yields nothing for the cut part, and a text with no
  // NFe, or no text at all, gives no notes.
  const Caso casos[] = {
      {"<?xml version=\"1.0\"?>" + kNFe, {kNFe}},
      {kNFe + "\r\n" + kNFe, {kNFe, kNFe}},
      {proc, {proc}},
      {"<enviNFe><idLote>1</idLote>" + kNFe + proc + "</enviNFe>", {kNFe, proc}},
      {"<s:Envelope xmlns:s=\"urn:s\"><s:Body>" + kNFe + "</s:Body></s:Envelope>", {kNFe}},
      {comMarcasNoTexto, {comMarcasNoTexto}},
      // A text cut short loses the note it cuts.
      {kNFe + kNFe.substr(0, 20), {kNFe}},
      {kNFe.substr(0, kNFe.size() - 3), {}},
      {"<retConsStatServ><cStat>107</cStat></retConsStatServ>", {}},
      {"", {}},
  };
  for (const Caso &c : casos) EXPECT_EQ(Notas(c.texto), c.notas) << c.texto;
}

// A caller that gives back the text behind the walk hears of each note as
// soon as the walk has passed it, in order, before the walk ends.
TEST(LocalizarNFes, AvisaOFimDeCadaNotaAoPassarPorEla) {
  const std::string proc = "<nfeProc versao=\"4.00\">" + kNFe + "<protNFe/></nfeProc>";
  // The lot holds three notes: a bare NFe, a processed note, then another bare NFe.
  const std::string texto = "<lote>" + kNFe + proc + kNFe + "</lote>";
  std::vector<std::size_t> fins;
  // With the third argument true, the callback gets each note's range as the walk passes it. The
  // test requires this to be the same list, in the same order, that the call returns.
  const std::vector<TTrechoNFe> trechos = LocalizarNFes(
      texto, [&](const TTrechoNFe &t) { fins.push_back(t.Fim); }, true);
  std::vector<std::size_t> esperados;
  for (const TTrechoNFe &t : trechos) esperados.push_back(t.Fim);
  EXPECT_EQ(fins, esperados);
  // "<lote>" is 6 bytes, so the first note ends at 6 + kNFe.size(), the processed note ends
  // proc.size() later, and the last adds one more kNFe.
  EXPECT_EQ(esperados, (std::vector<std::size_t>{6 + kNFe.size(), 6 + kNFe.size() + proc.size(),
                                                 6 + 2 * kNFe.size() + proc.size()}));
  // A walk cut by an error still tells the notes it passed.
  fins.clear();
  // The "</y>" that closes "<x>" makes the walk throw, but only after all three notes have passed,
  // so the callback has already heard of each.
  EXPECT_THROW(LocalizarNFes(
                   texto + "<x></y>", [&](const TTrechoNFe &t) { fins.push_back(t.Fim); }, true),
               EFiscalNFeException);
  EXPECT_EQ(fins, esperados);
}

TEST(LocalizarNFes, TextoMalFormadoOuProtocoloCortadoERecusado) {
  struct Caso {
    std::string texto, erro;
  };
  // kNFe is 44 bytes, so the zero byte right after the first note is at position 44, and more text
  // follows it.
  const Caso casos[] = {
      {kNFe + std::string("\0", 1) + kNFe,
       "XML mal formado (linha 1): byte nulo (0x00) na posição 44, seguido de mais texto"},
      {"<!DOCTYPE NFe>" + kNFe, "Documento com DOCTYPE (DTD) não é aceito"},
      {kNFe + "<x></y>", "XML mal formado (linha 1): </y> fecha o elemento <x>"},
      {"<nfeProc>" + kNFe + "<protNFe><x>",
       "XML incompleto: o elemento <nfeProc> não foi fechado (o texto termina antes de "
       "</nfeProc>)"},
  };
  // Where NormalizarXml puts the message in Erro, LocalizarNFes throws EFiscalNFeException with
  // the same text. A case that returns normally fails through ADD_FAILURE.
  for (const Caso &c : casos) {
    try {
      LocalizarNFes(c.texto);
      ADD_FAILURE() << c.texto;
    } catch (const EFiscalNFeException &e) {
      EXPECT_EQ(std::string(e.what()), c.erro);
    }
  }
}

}  // namespace
