// TLeitor: group extraction, fields, attributes and the tag index.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "TestSupport.h"
#include "nfe/model/FiscalObjectList.h"
#include "nfe/xml/Leitor.h"
#include "nfe/xml/LeitorConversao.h"

namespace {

// Builds a reader whose current group is the whole file, so rCampo and rAtributo search the entire
// text with no rExtrai first.
TLeitor ComGrupo(std::string texto) {
  TLeitor l;
  l.SetArquivo(texto);
  l.SetGrupo(l.Arquivo());
  return l;
}

// ---------------------------------------------------------------------------
// Fields

TEST(LeitorCampo, NomeSemDistinguirCaixaEAusenteDaZero) {
  // Field names match ignoring case and surrounding blanks. A missing field reads as 0, empty text
  // or a zero date instead of throwing.
  auto l = ComGrupo("<ide><cUF>35</cUF><natOp>Venda</natOp></ide>");
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "cuf")), 35);
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "  CUF ")), 35);
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "cMunFG")), 0);
  EXPECT_EQ(l.rCampo(tcStr, "cMunFG").Texto(), "");
  EXPECT_EQ(l.rCampo(tcDatHor, "dhEmi").DataHora(), 0);
  // The content keeps its case.
  EXPECT_EQ(l.rCampo(tcStr, "NATOP").Texto(), "Venda");
}

TEST(LeitorCampo, TagVaziaOuAutoFechadaDaVazio) {
  // An empty pair, a self-closed tag and content of blanks alone all read as empty text, and as 0
  // for an integer.
  auto l = ComGrupo("<g><a></a><b/><c>  </c></g>");
  EXPECT_EQ(l.rCampo(tcStr, "a").Texto(), "");
  EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "");
  EXPECT_EQ(l.rCampo(tcStr, "c").Texto(), "");
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "b")), 0);
}

TEST(LeitorCampo, PrimeiraOcorrenciaVence) {
  // The search follows text order, not nesting, so the outer vBC that comes first wins over the
  // nested one after it.
  auto l = ComGrupo("<g><vBC>1.00</vBC><x><vBC>2.00</vBC></x></g>");
  EXPECT_EQ(l.rCampo(tcDe2, "vBC").Moeda(), Currency(1));
}

TEST(LeitorCampo, NomeDeOutroCampoQueComecaIgualNaoConfunde) {
  // "cEAN" must match only a tag named exactly cEAN, not the opening of cEANTrib that comes before
  // it.
  auto l = ComGrupo("<prod><cEANTrib>111</cEANTrib><cEAN>222</cEAN></prod>");
  EXPECT_EQ(l.rCampo(tcStr, "cEAN").Texto(), "222");
  EXPECT_EQ(l.rCampo(tcStr, "cEANTrib").Texto(), "111");
}

struct CasoNumero {
  const char *conteudo;
  double esperado;
};
class LeitorNumero : public ::testing::TestWithParam<CasoNumero> {};
// Each content is read both as a double through tcDe2 and as Currency through tcDe4, and both must
// agree with the expected number.
TEST_P(LeitorNumero, RegraDosSeparadores) {
  auto l = ComGrupo(std::string("<g><vProd>") + GetParam().conteudo + "</vProd></g>");
  EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vProd").Real(), GetParam().esperado);
  EXPECT_EQ(l.rCampo(tcDe4, "vProd").Moeda(), Currency(GetParam().esperado));
}
// When both '.' and ',' appear, the last one is the decimal point and the others are thousands
// marks; a lone ',' is decimal. Blanks around the number are trimmed, exponents and a missing
// integer part are accepted, and any stray character or empty text makes the value 0.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LeitorNumero,
    ::testing::Values(CasoNumero{" 12.50 ", 12.5}, CasoNumero{"1.234,56", 1234.56},
                      CasoNumero{"1,234.56", 1234.56}, CasoNumero{"1234.56", 1234.56},
                      CasoNumero{"1.234.567,8", 1234567.8}, CasoNumero{"-3,5", -3.5},
                      CasoNumero{"abc", 0}, CasoNumero{"", 0}, CasoNumero{"1e3", 1000},
                      CasoNumero{"12.5x", 0}, CasoNumero{".5", 0.5}));

TEST(LeitorCampo, MoedaExataSemPassarPorDouble) {
  // Moeda keeps a whole count of ten-thousandths, so 0.1234 is raw 1234. 2.00005 lies exactly
  // between 20000 and 20001, so ties to even gives 20000. The 15-digit value shows no precision
  // lost to a double.
  auto l = ComGrupo("<g><v>0.1234</v><w>2.00005</w><z>99999999999.9999</z></g>");
  EXPECT_EQ(l.rCampo(tcDe4, "v").Moeda().Raw(), 1234);
  EXPECT_EQ(l.rCampo(tcDe4, "w").Moeda().Raw(), 20000);  // ties to even
  EXPECT_EQ(l.rCampo(tcDe4, "z").Moeda().Raw(), 999999999999999);
}

TEST(LeitorCampo, NumeroForaDaFaixaDaZero) {
  // 1e300 and a 400-digit number are beyond what Currency holds, and the field reads as zero
  // instead of failing.
  auto l = ComGrupo("<g><v>1e300</v><w>" + std::string(400, '9') + "</w></g>");
  EXPECT_EQ(l.rCampo(tcDe2, "v").Moeda(), Currency());
  EXPECT_EQ(l.rCampo(tcDe2, "w").Moeda(), Currency());
}

struct CasoInteiro {
  const char *conteudo;
  int esperado;
};
class LeitorInteiro : public ::testing::TestWithParam<CasoInteiro> {};
// Only the digits count: "12A3" gives 123 and "-5" gives 5. A value past 2147483647 reads as 0
// rather than wrapping.
TEST_P(LeitorInteiro, SoOsDigitos) {
  auto l = ComGrupo(std::string("<g><nNF>") + GetParam().conteudo + "</nNF></g>");
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "nNF")), GetParam().esperado);
}
INSTANTIATE_TEST_SUITE_P(Tabela, LeitorInteiro,
                         ::testing::Values(CasoInteiro{"00123", 123}, CasoInteiro{"12A3", 123},
                                           CasoInteiro{"-5", 5},
                                           CasoInteiro{"2147483647", 2147483647},
                                           CasoInteiro{"2147483648", 0}, CasoInteiro{"abc", 0},
                                           CasoInteiro{"99999999999999999999", 0}));

struct CasoData {
  TpcnTipoCampo tipo;
  const char *conteudo;
  int ano, mes, dia, hora, minuto, segundo;
};
class LeitorData : public ::testing::TestWithParam<CasoData> {};
// Each row gives a field type and its text, and the result must equal EncodeDateTime of the parts;
// a time alone is compared against the date 1899-12-30.
TEST_P(LeitorData, Formatos) {
  const auto &c = GetParam();
  auto l = ComGrupo(std::string("<g><d>") + c.conteudo + "</d></g>");
  EXPECT_DOUBLE_EQ(l.rCampo(c.tipo, "d").DataHora(),
                   EncodeDateTime(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo));
}
// Accepted: ISO with or without an offset (the offset is dropped, not applied, so 14:05 stays
// 14:05), and day/month/year with 'T', a blank or nothing before the time, seconds optional.
// Compact CFe forms with no separators are accepted too. Seconds that cannot be read count as 0.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LeitorData,
    ::testing::Values(CasoData{tcDatHor, "2021-10-08T14:05:09-03:00", 2021, 10, 8, 14, 5, 9},
                      CasoData{tcDatHor, "2021-10-08T14:05:09", 2021, 10, 8, 14, 5, 9},
                      CasoData{tcDatHor, "08/10/2021 14:05", 2021, 10, 8, 14, 5, 0},
                      CasoData{tcDatHor, "08/10/2021T14:05:07", 2021, 10, 8, 14, 5, 7},
                      CasoData{tcDatHor, "08/10/202114:05:07", 2021, 10, 8, 14, 5, 7},
                      CasoData{tcDatHor, "2021-10-08T14:05:xx", 2021, 10, 8, 14, 5, 0},
                      CasoData{tcDat, "2024-02-29", 2024, 2, 29, 0, 0, 0},
                      CasoData{tcHor, "23:59:58", 1899, 12, 30, 23, 59, 58},
                      CasoData{tcDatCFe, "20240131", 2024, 1, 31, 0, 0, 0},
                      CasoData{tcHorCFe, "101112", 1899, 12, 30, 10, 11, 12},
                      CasoData{tcDatVcto, "15/03/2024", 2024, 3, 15, 0, 0, 0},
                      CasoData{tcDatHorCFe, "20240131235900", 2024, 1, 31, 23, 59, 0}));

TEST(LeitorCampo, DataInexistenteOuMalFormadaLevantaErroDeConversao) {
  // Impossible values (month 13, hour 25, 29 February in 2023, minute 60, day 32), letters in the
  // year and a date-time with no time all raise EConvertError.
  for (auto [tipo, texto] :
       std::vector<std::pair<TpcnTipoCampo, std::string>>{{tcDatHor, "2021-13-08T00:00:00"},
                                                          {tcDatHor, "2021-10-08"},
                                                          {tcDatHor, "2021-10-08T25:00:00"},
                                                          {tcDat, "2023-02-29"},
                                                          {tcDat, "ABCD-01-01"},
                                                          {tcHor, "12:60:00"},
                                                          {tcDatVcto, "32/01/2024"}}) {
    auto l = ComGrupo("<g><d>" + texto + "</d></g>");
    EXPECT_THROW(l.rCampo(tipo, "d"), EConvertError) << texto;
  }
  // The message quotes the field's text as read.
  auto l = ComGrupo("<g><dhEmi>2021-13-08T00:00:00</dhEmi></g>");
  try {
    l.rCampo(tcDatHor, "dhEmi");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_STREQ(e.what(), "'2021-13-08T00:00:00' não é uma data e hora válida");
  }
}

struct CasoTexto {
  const char *conteudo;
  const char *esperado;
};
class LeitorTexto : public ::testing::TestWithParam<CasoTexto> {};
TEST_P(LeitorTexto, Decodificacao) {
  auto l = ComGrupo(std::string("<g><xNome>") + GetParam().conteudo + "</xNome></g>");
  EXPECT_EQ(l.rCampo(tcStr, "xNome").Texto(), GetParam().esperado);
}
// "&amp;lt;" ends as "&lt;", not '<'. Comments and processing instructions are removed and their
// neighbours joined. Numeric references become UTF-8. Malformed or zero references, unknown
// entities and a bare '&' stay as written. Trimming comes after decoding, so blanks made by &#x20;
// are removed too.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LeitorTexto,
    // Each reference is decoded once, as an XML parser reads it.
    ::testing::Values(
        CasoTexto{"A &amp;lt;B&amp;gt;", "A &lt;B&gt;"}, CasoTexto{"A &amp;amp; B", "A &amp; B"},
        CasoTexto{"<![CDATA[A &amp; B]]>", "A &amp; B"}, CasoTexto{"<![CDATA[150.00]]>", "150.00"},
        CasoTexto{"1<!-- -->50.00", "150.00"}, CasoTexto{"1<?pi x?>50.00", "150.00"},
        CasoTexto{"Caf&#xE9;", "Caf\xC3\xA9"}, CasoTexto{"Servi&#231;o", "Servi\xC3\xA7o"},
        CasoTexto{"&#49;50.00", "150.00"},
        CasoTexto{"&quot;x&quot; &#39;y&#39; &lt;z&gt; &apos;w&apos;", "\"x\" 'y' <z> 'w'"},
        CasoTexto{"pre&#x80;o", "pre\xC2\x80o"},  // U+0080, as Unicode says
        CasoTexto{"&#x20AC;10",
                  "\xE2\x82\xAC"
                  "10"},  // U+20AC
        CasoTexto{"a&#xZZ;b", "a&#xZZ;b"}, CasoTexto{"&#0;", "&#0;"},
        CasoTexto{"&#x26;#x41;", "&#x41;"}, CasoTexto{"  \t texto \r\n", "texto"},
        CasoTexto{"&#x20;lado&#x20;", "lado"}, CasoTexto{"&xxe;", "&xxe;"}, CasoTexto{"M&M", "M&M"},
        CasoTexto{"a > b", "a > b"}));

TEST(LeitorCampo, EspNaoDecodifica) {
  // tcEsp trims the blanks but leaves references undecoded.
  auto l = ComGrupo("<g><CFOP> 5.102 </CFOP><x>A &amp; B</x></g>");
  EXPECT_EQ(l.rCampo(tcEsp, "CFOP").Texto(), "5.102");
  EXPECT_EQ(l.rCampo(tcEsp, "x").Texto(), "A &amp; B");
}

TEST(LeitorCampo, TiposNaoLegiveisLevantamErroComATag) {
  // tcBoolStr, tcStrOrig and tcNumStr are not read by rCampo: each raises EFiscalDFeException,
  // whose message gives the tag name in upper case followed by the content.
  auto l = ComGrupo("<g><ativo>true</ativo></g>");
  try {
    l.rCampo(tcBoolStr, "ativo");
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_STREQ(e.what(), "Tag <ATIVO> com conteúdo inválido. true");
  }
  EXPECT_THROW(l.rCampo(tcStrOrig, "ativo"), EFiscalDFeException);
  EXPECT_THROW(l.rCampo(tcNumStr, "ativo"), EFiscalDFeException);
}

TEST(LeitorCampo, TagDeParada) {
  // The third argument ends the search at the stop tag. When enderEmit opens before any xNome
  // outside it, nothing is found; with no stop tag the first xNome, the one inside enderEmit,
  // wins.
  auto l = ComGrupo("<emit><enderEmit><xNome>RUA</xNome></enderEmit><xNome>EMPRESA</xNome></emit>");
  EXPECT_EQ(l.rCampo(tcStr, "xNome", "enderEmit").Texto(), "");
  EXPECT_EQ(l.rCampo(tcStr, "xNome").Texto(), "RUA");
  auto m = ComGrupo("<emit><xNome>EMPRESA</xNome><enderEmit><xNome>RUA</xNome></enderEmit></emit>");
  EXPECT_EQ(m.rCampo(tcStr, "xNome", "enderEmit").Texto(), "EMPRESA");
  // An absent stop tag does not stop anything.
  EXPECT_EQ(m.rCampo(tcStr, "xNome", "naoExiste").Texto(), "EMPRESA");
}

TEST(LeitorCampo, FechamentoAntesDaAberturaDaVazio) {
  // A closing tag met before the opening, or an opening with no closing in the group, gives empty
  // text; the later well-formed pair <a>1</a> is not used.
  auto l = ComGrupo("<g></a><a>1</a></g>");
  EXPECT_EQ(l.rCampo(tcStr, "a").Texto(), "");
  auto m = ComGrupo("<g><a>sem fechamento</g>");
  EXPECT_EQ(m.rCampo(tcStr, "a").Texto(), "");
}

TEST(LeitorCampo, AberturaComAtributoLidaPeloUltimoMaior) {
  // An opening tag carrying attributes is still found, and its content is read.
  auto l = ComGrupo("<protNFe><infProt Id=\"ID135\">AUTORIZADA</infProt></protNFe>");
  EXPECT_EQ(l.rCampo(tcStr, "infProt").Texto(), "AUTORIZADA");
}

TEST(LeitorCampo, CNPJCPF) {
  // CNPJ is used when it has content after trimming, otherwise CPF; with neither, the result is
  // empty text.
  EXPECT_EQ(ComGrupo("<emit><CNPJ> </CNPJ><CPF>12345678909</CPF></emit>").rCampoCNPJCPF(),
            "12345678909");
  EXPECT_EQ(ComGrupo("<emit><CNPJ>11222333000181</CNPJ><CPF>1</CPF></emit>").rCampoCNPJCPF(),
            "11222333000181");
  EXPECT_EQ(ComGrupo("<emit><xNome>x</xNome></emit>").rCampoCNPJCPF(), "");
}

TEST(LeitorCampo, ValorConverteParaOTipoDoMembro) {
  // The value from rCampo converts to whatever receives it: string, int (rounded) or Currency.
  // Texto gives a canonical form, with "0" for an absent number and an ISO date-time for a date;
  // Inteiro of non-numeric text is 0.
  auto l = ComGrupo("<g><a>7</a><b>2.5</b><c>texto</c><d>2024-01-02</d></g>");
  const std::string a = l.rCampo(tcInt, "a");
  const int b = l.rCampo(tcDe2, "b");
  const Currency c = l.rCampo(tcInt, "a");
  EXPECT_EQ(a, "7");
  EXPECT_EQ(b, 2);  // 2.5 rounds to even
  EXPECT_EQ(c, Currency(7));
  EXPECT_EQ(l.rCampo(tcDe2, "b").Texto(), "2.5");
  EXPECT_EQ(l.rCampo(tcDe2, "ausente").Texto(), "0");
  EXPECT_EQ(l.rCampo(tcDat, "d").Texto(), "2024-01-02T00:00:00");
  EXPECT_EQ(l.rCampo(tcStr, "c").Inteiro(), 0);
}

// ---------------------------------------------------------------------------
// Groups

const char *kDoc =
    "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><ide><cUF>35</cUF></ide>"
    "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>"
    "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>"
    "<total><vNF>3</vNF></total></infNFe></NFe>";

// rExtrai(n, tag) searches inside level n-1, stores the group found as level n and makes it the
// current group. Level 0 is the whole file, so rExtrai(2, "prod") searches inside the det chosen
// at level 1.
TEST(LeitorGrupo, ExtraiPorNivelEItem) {
  TLeitor l;
  l.SetArquivo(kDoc);
  EXPECT_EQ(l.rExtrai(1, "ide"), "<ide><cUF>35</cUF></ide>");
  EXPECT_EQ(l.Grupo(), "<ide><cUF>35</cUF></ide>");
  EXPECT_EQ(l.Nivel(1), "<ide><cUF>35</cUF></ide>");
  EXPECT_EQ(l.Nivel(0), kDoc);
  // The fourth argument picks the n-th occurrence, counted from 1.
  EXPECT_EQ(l.rExtrai(1, "det", "", 2), "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>");
  EXPECT_EQ(l.rExtrai(2, "prod"), "<prod><cProd>B</cProd></prod>");
  EXPECT_EQ(l.rCampo(tcStr, "cProd").Texto(), "B");
  // The first closing det cuts the plain search: without an item number the
  // first det is found.
  EXPECT_EQ(l.rExtrai(1, "det"), "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>");
}

// A missing item clears the current group but leaves level 1 as it was, so level 2 below still
// searches the first det.
TEST(LeitorGrupo, ItemInexistenteDaVazioEMantemONivel) {
  TLeitor l;
  l.SetArquivo(kDoc);
  const std::string primeiro = l.rExtrai(1, "det", "", 1);
  EXPECT_EQ(l.rExtrai(1, "det", "", 3), "");
  EXPECT_EQ(l.Grupo(), "");
  EXPECT_EQ(l.Nivel(1), primeiro);
  // Deeper levels keep working on the level kept.
  EXPECT_EQ(l.rExtrai(2, "prod"), "<prod><cProd>A</cProd></prod>");
}

TEST(LeitorGrupo, AtributoNaTagDeAberturaEFechamentoPeloNome) {
  TLeitor l;
  l.SetArquivo(kDoc);
  // The second argument names the closing tag when the first carries attributes. Item 2's opening
  // lies after the first </det>, so the search finds nothing; item 1 ends at that </det> and is
  // found whole.
  EXPECT_EQ(l.rExtrai(1, "det nItem=\"2\"", "det"), "");  // cut at the first </det>
  EXPECT_EQ(l.rExtrai(1, "det nItem=\"1\"", "det"),
            "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>");
  // An opening tag with attributes is found through its blank.
  const std::string infNFe = l.rExtrai(1, "infNFe");
  // The group starts at its own opening tag, attributes included.
  EXPECT_EQ(infNFe.substr(0, 18), "<infNFe versao=\"4.");
  EXPECT_TRUE(infNFe.ends_with("</total></infNFe>"));
}

TEST(LeitorGrupo, CaixaENamespaceContam) {
  TLeitor l;
  l.SetArquivo("<a><IDE>1</IDE><ns:ide>2</ns:ide></a>");
  // Unlike field names in rCampo, group names match case and prefix exactly: "ide" finds neither
  // IDE nor ns:ide.
  EXPECT_EQ(l.rExtrai(1, "ide"), "");
  EXPECT_EQ(l.rExtrai(1, "IDE"), "<IDE>1</IDE>");
}

TEST(LeitorGrupo, FechamentoComDoisPontosEAberturaComDoisPontos) {
  TLeitor l;
  l.SetArquivo("<x><g:a>1</g:a></x>");
  // "g" followed by ':' counts as a match for both the opening "<g:a>" and the closing "</g:", so
  // the group runs from "<g:a>" to "</g:".
  EXPECT_EQ(l.rExtrai(1, "g"), "<g:a>1</g:");
}

TEST(LeitorGrupo, NivelForaDaTabela) {
  TLeitor l;
  l.SetArquivo(kDoc);
  // rExtrai takes levels 1 to 10 and Nivel takes 0 to 10; any other level throws EListError. Level
  // 10 searches inside level 9, which is empty here, so it finds nothing.
  EXPECT_THROW(l.rExtrai(0, "ide"), EListError);
  EXPECT_THROW(l.rExtrai(11, "ide"), EListError);
  EXPECT_THROW(l.Nivel(11), EListError);
  EXPECT_EQ(l.rExtrai(10, "ide"), "");  // level 9 is empty
}

TEST(LeitorGrupo, EspacosNoFimDoGrupoSaoRetirados) {
  TLeitor l;
  l.SetArquivo("<a><b>1</b>\r\n</a>\r\n");
  EXPECT_EQ(l.rExtrai(1, "a"), "<a><b>1</b>\n</a>");  // CR LF read as LF, as XML reads it
}

TEST(LeitorGrupo, ListaLongaLidaPorItem) {
  // 3000 items show that reading by item number stays correct over a long list. Extrair returns
  // false once the number passes the last item, which leaves k at 3001.
  std::string doc = "<lista>";
  for (int i = 1; i <= 3000; ++i) doc += "<dup><nDup>" + std::to_string(i) + "</nDup></dup>";
  doc += "</lista>";
  TLeitor l;
  l.SetArquivo(doc);
  int k = 1;
  for (; l.Extrair(1, "dup", "", k); ++k) ASSERT_EQ(static_cast<int>(l.rCampo(tcInt, "nDup")), k);
  EXPECT_EQ(k, 3001);
  // Asking again out of order gives the same groups.
  EXPECT_EQ(l.rExtrai(1, "dup", "", 7), "<dup><nDup>7</nDup></dup>");
  EXPECT_EQ(l.rExtrai(1, "dup", "", 2999), "<dup><nDup>2999</nDup></dup>");
  // An item number far past the end gives empty text rather than failing.
  EXPECT_EQ(l.rExtrai(1, "dup", "", 2000000000), "");
}

// ---------------------------------------------------------------------------
// Attributes

TEST(LeitorAtributo, VersaoEId) {
  // rAtributo(name, tag) reads from the named tag; a trailing '=' on the name is accepted, and an
  // empty or absent name gives empty text. The outer nfeProc's versao is kept apart from infNFe's.
  auto l = ComGrupo(
      "<nfeProc versao=\"9.99\"><NFe><infNFe versao=\"4.00\" "
      "Id=\"NFe3521\"><ide/></infNFe></NFe></nfeProc>");
  EXPECT_EQ(l.rAtributo("versao", "infNFe"), "4.00");
  EXPECT_EQ(l.rAtributo("versao=", "infNFe"), "4.00");
  EXPECT_EQ(l.rAtributo("Id=", "infNFe"), "NFe3521");
  EXPECT_EQ(l.rAtributo("versao", "nfeProc"), "9.99");
  EXPECT_EQ(l.rAtributo("", "infNFe"), "");
  EXPECT_EQ(l.rAtributo("naoHa", "infNFe"), "");
}

TEST(LeitorAtributo, AspasSimplesSemAspasEEspacos) {
  // Single quotes are accepted and a value without quotes gives empty text. Blanks around '=' are
  // allowed, and the value is trimmed and decoded.
  EXPECT_EQ(ComGrupo("<obsCont xCampo='Caixa'>").rAtributo("xCampo", "obsCont"), "Caixa");
  EXPECT_EQ(ComGrupo("<obsCont xCampo=Caixa x=\"1\">").rAtributo("xCampo", "obsCont"), "");
  EXPECT_EQ(ComGrupo("<obsCont xCampo = \"  A &amp; B\">").rAtributo("xCampo", "obsCont"), "A & B");
  EXPECT_EQ(ComGrupo("<obsCont xCampo=\"\">").rAtributo("xCampo", "obsCont"), "");
}

TEST(LeitorAtributo, ProcuradoAPartirDaTag) {
  // The search starts at the named tag. When that tag is absent it starts at the start of the
  // group, where it finds the first Id.
  auto l = ComGrupo("<a Id=\"antes\"><infNFe Id=\"depois\"/></a>");
  EXPECT_EQ(l.rAtributo("Id=", "infNFe"), "depois");
  EXPECT_EQ(l.rAtributo("Id=", "semTag"), "antes");
}

TEST(LeitorPosLast, UltimaOcorrencia) {
  // PosLast returns the 1-based position of the last match, or 0 for none or an empty pattern.
  // Overlapping matches count, so "aa" in "aaa" is at 2.
  EXPECT_EQ(TLeitor::PosLast("ab", "xabyab"), 5);
  EXPECT_EQ(TLeitor::PosLast("aa", "aaa"), 2);
  EXPECT_EQ(TLeitor::PosLast("z", "abc"), 0);
  EXPECT_EQ(TLeitor::PosLast("", "abc"), 0);
}

// ---------------------------------------------------------------------------
// Documents

TEST(LeitorDocumento, GrupoIgualAoArquivoCompartilhaOTexto) {
  // A group set to the file's own text shares the file's document; another string gets a document
  // of its own, and fields are read from it.
  TLeitor l;
  l.SetArquivo(kDoc);
  l.SetGrupo(l.Arquivo());
  EXPECT_EQ(l.GrupoTexto().Documento(), l.ArquivoTexto().Documento());
  l.SetGrupo(std::string("<g><a>1</a></g>"));
  EXPECT_NE(l.GrupoTexto().Documento(), l.ArquivoTexto().Documento());
  EXPECT_EQ(static_cast<int>(l.rCampo(tcInt, "a")), 1);
}

TEST(LeitorDocumento, TrocarOArquivoNaoInvalidaOsNiveis) {
  // Each level keeps its own text: replacing the file changes neither level 1 nor later searches
  // inside it.
  TLeitor l;
  l.SetArquivo(kDoc);
  l.rExtrai(1, "ide");
  l.SetArquivo("<outro/>");
  EXPECT_EQ(l.Nivel(1), "<ide><cUF>35</cUF></ide>");
  EXPECT_EQ(l.rExtrai(2, "cUF"), "<cUF>35</cUF>");
}

TEST(LeitorDocumento, TextoAcimaDoLimiteERecusado) {
  // SetArquivo refuses a text even one byte past TamanhoMaximo, and the message states the limit.
  TLeitor l;
  try {
    l.SetArquivo(std::string(TLeitorDocumento::TamanhoMaximo + 1, ' '));
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_NE(std::string(e.what()).find("o limite é de 67108864 bytes"), std::string::npos);
  }
}

// The index must answer exactly what a plain search answers, for every
// pattern shape and range: compare both on random documents.
std::size_t BuscaSimples(std::string_view t, std::string_view p, std::size_t ini, std::size_t fim,
                         bool semCaixa) {
  // Reference search: the first position in [ini, fim) where p fits wholly before fim. It returns
  // npos for an empty pattern, or for a range that is empty, runs past the text or is shorter than
  // p.
  if (p.empty() || fim > t.size() || ini >= fim || p.size() > fim - ini) return std::string::npos;
  for (std::size_t i = ini; i + p.size() <= fim; ++i) {
    bool igual = true;
    for (std::size_t k = 0; k < p.size() && igual; ++k) {
      char c = t[i + k];
      // With semCaixa only the text is upper-cased, and only ASCII letters. The pattern must
      // already be upper case, which is why callers convert it first.
      if (semCaixa && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      igual = c == p[k];
    }
    if (igual) return i;
  }
  return std::string::npos;
}

TEST(LeitorDocumento, IndiceDaOMesmoResultadoQueABuscaSimples) {
  std::mt19937 rng(20240115);
  const std::vector<std::string> nomes = {
      "det", "DET", "Det", "ide", "vBC", "vbc", "a", "ICMS", "ICMS00", "x:y", "det nItem=\"1\""};
  // The separators include none at all and "/>", so patterns can hit names that go on into longer
  // names or self-close.
  const std::string seps[] = {">", " ", ":", "/>", "\t", ""};
  std::string doc;
  // The document need not be well formed: stray '<', unmatched closings and tags inside comments
  // all appear, so the index is checked on text a parser would refuse.
  while (doc.size() < 20000) {
    const auto &n = nomes[rng() % nomes.size()];
    switch (rng() % 5) {
      case 0:
        doc += "<" + n + seps[rng() % 6];
        break;
      case 1:
        doc += "</" + n + seps[rng() % 6];
        break;
      case 2:
        doc += "texto " + n;
        break;
      case 3:
        doc += "<";
        break;
      default:
        doc += "<!--<" + n + ">-->";
        break;
    }
  }
  TLeitorDocumento d(doc);
  int comparados = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto &n = nomes[rng() % nomes.size()];
    std::string padrao = (rng() % 2 ? "<" : "</") + n + seps[rng() % 6];
    const bool semCaixa = rng() % 2;
    if (semCaixa)
      for (auto &c : padrao)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // [ini, fim) is random and may be empty when fim equals ini; every third query covers the
    // whole text.
    std::size_t ini = rng() % doc.size();
    std::size_t fim = ini + rng() % (doc.size() - ini + 1);
    if (i % 3 == 0) ini = 0, fim = doc.size();
    ASSERT_EQ(d.Buscar(padrao, ini, fim, semCaixa), BuscaSimples(doc, padrao, ini, fim, semCaixa))
        << padrao << " " << ini << " " << fim << " " << semCaixa;
    ++comparados;
  }
  EXPECT_EQ(comparados, 4000);
}

// The reader's tables (per group, reused between searches and between
// readers) must answer what the plain search answers, for every stretch,
// starting point and pattern form, and whatever was searched before.
TEST(LeitorDocumento, TabelasDaoOMesmoResultadoQueABuscaSimples) {
  std::mt19937 rng(777);
  const std::vector<std::string> nomes = {"det", "DET",  "vBC",    "VBC", "vbc",
                                          "a",   "ICMS", "ICMS00", "x:y", "prod"};
  const std::string seps[] = {">", " ", ":", "/>", "\t"};
  std::string doc;
  while (doc.size() < 6000) {
    const auto &n = nomes[rng() % nomes.size()];
    switch (rng() % 4) {
      case 0:
        doc += "<" + n + seps[rng() % 5];
        break;
      case 1:
        doc += "</" + n + seps[rng() % 5];
        break;
      case 2:
        doc += "texto" + n;
        break;
      default:
        doc += "<";
        break;
    }
  }
  TLeitorTexto texto(doc);
  TLeitorBuscas buscas;
  for (int i = 0; i < 3000; ++i) {
    std::size_t a = rng() % doc.size();
    // Stretches are shorter than 1500 bytes, and every fifth covers the whole text.
    std::size_t b = a + rng() % std::min<std::size_t>(doc.size() - a + 1, 1500);
    if (i % 5 == 0) a = 0, b = doc.size();
    // Trecho gives [a, b) with positions counted from a, so results are shifted by a before being
    // compared with the search over doc.
    const TLeitorTexto trecho = texto.Trecho(a, b);
    const auto &n = nomes[rng() % nomes.size()];
    const bool fecha = rng() % 2, semCaixa = rng() % 2;
    // The four characters are '>', two blanks and ':', so a blank is drawn twice as often as each
    // of the others.
    const char fim = ">  :"[rng() % 4];
    const TPadraoTag padrao(fecha, n, fim, semCaixa);
    // On about a third of the queries de, and independently ate, narrow the search inside the
    // stretch; otherwise it spans the stretch from start to end.
    const std::size_t de = rng() % 3 == 0 ? rng() % (b - a + 1) : 0;
    const std::size_t ate = rng() % 3 == 0 ? de + rng() % (b - a - de + 1) : b - a;
    const std::size_t esperado = BuscaSimples(doc, padrao.Texto(), a + de, a + ate, semCaixa);
    const std::size_t obtido = buscas.Buscar(trecho, padrao, de, ate);
    ASSERT_EQ(obtido == TLeitorTexto::npos ? obtido : obtido + a, esperado)
        << padrao.Texto() << " em [" << a << "," << b << ") de " << de << " ate " << ate;
    // Campo is compared only in the plain field form: an opening tag ended by '>', over the whole
    // stretch. Its expected answer is a case-insensitive search for the upper-cased "<NAME>" and
    // "</NAME>".
    if (!fecha && fim == '>' && !semCaixa && de == 0 && ate == b - a) {
      std::string maiusculo = n;
      for (auto &c : maiusculo)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      const auto campo = buscas.Campo(trecho, n);
      const std::size_t abre = BuscaSimples(doc, "<" + maiusculo + ">", a, b, true);
      const std::size_t fechaTag = BuscaSimples(doc, "</" + maiusculo + ">", a, b, true);
      ASSERT_EQ(campo.abre == TLeitorTexto::npos ? campo.abre : campo.abre + a, abre) << n;
      ASSERT_EQ(campo.fecha == TLeitorTexto::npos ? campo.fecha : campo.fecha + a, fechaTag);
    }
  }
}

// Fields read by a name fixed at build time go through the index's lists
// and a comparison of eight characters at once: the same answers as the
// plain search, for names that are prefixes of others, case variants, tags
// with attributes or another delimiter, and stretches that cut a tag.
TEST(LeitorDocumento, CamposPorNomeFixoDaoOMesmoResultadoQueABuscaSimples) {
  std::mt19937 rng(4242);
  const std::vector<std::string> nomes = {"vBC", "VBC",   "vbc",     "vBCST",     "vBCSTRet",
                                          "CST", "cst",   "xProd",   "infAdProd", "ICMS00",
                                          "a",   "vBC:x", "vBC x=1", "vBC/"};
  const std::string seps[] = {">", " ", ":", "/>", ">"};
  std::string doc;
  while (doc.size() < 8000) {
    const auto &n = nomes[rng() % nomes.size()];
    switch (rng() % 4) {
      case 0:
        doc += "<" + n + seps[rng() % 5] + std::to_string(rng() % 100);
        break;
      case 1:
        doc += "</" + n + seps[rng() % 5];
        break;
      case 2:
        doc += " texto ";
        break;
      default:
        doc += "<";
        break;
    }
  }
  struct Nome {
    TNomeCampo campo;
    std::string maiusculo;
  };
  // Each _campo literal is paired with its upper-case text for the reference search. Names with
  // ':', a blank or '/' appear only in the document, as near misses.
  const Nome campos[] = {
      {"vBC"_campo, "VBC"}, {"vBCST"_campo, "VBCST"},         {"vBCSTRet"_campo, "VBCSTRET"},
      {"CST"_campo, "CST"}, {"infAdProd"_campo, "INFADPROD"}, {"ICMS00"_campo, "ICMS00"},
      {"a"_campo, "A"},     {"xProd"_campo, "XPROD"}};
  TLeitorTexto texto(doc);
  TLeitorBuscas buscas;
  for (int i = 0; i < 4000; ++i) {
    std::size_t a = rng() % doc.size();
    std::size_t b = a + rng() % std::min<std::size_t>(doc.size() - a + 1, 600);
    if (i % 7 == 0) a = 0, b = doc.size();
    const Nome &c = campos[rng() % std::size(campos)];
    // Stretches of up to 600 bytes often cut a tag in two, and a match must lie wholly inside the
    // stretch.
    const auto campo = buscas.Campo(texto.Trecho(a, b), c.campo);
    const std::size_t abre = BuscaSimples(doc, "<" + c.maiusculo + ">", a, b, true);
    const std::size_t fecha = BuscaSimples(doc, "</" + c.maiusculo + ">", a, b, true);
    ASSERT_EQ(campo.abre == TLeitorTexto::npos ? campo.abre : campo.abre + a, abre)
        << c.maiusculo << " em [" << a << "," << b << ")";
    ASSERT_EQ(campo.fecha == TLeitorTexto::npos ? campo.fecha : campo.fecha + a, fecha)
        << c.maiusculo << " em [" << a << "," << b << ")";
  }
}

TEST(LeitorDocumento, TextoDeOutroLeitorLidoCorretamente) {
  // texto is taken from the first reader's level 0 and used after that reader is destroyed, so it
  // must not depend on it.
  TLeitorTexto texto;
  {
    TLeitor primeiro;
    primeiro.SetArquivo("<a><b>1</b></a><c><b>2</b></c>");
    primeiro.rExtrai(1, "a");
    EXPECT_EQ(static_cast<int>(primeiro.rCampo(tcInt, "b")), 1);
    texto = primeiro.NivelTexto(0);
  }
  TLeitor segundo;  // may live where the first one did
  segundo.SetArquivo(texto);
  EXPECT_EQ(segundo.rExtrai(1, "c"), "<c><b>2</b></c>");
  EXPECT_EQ(static_cast<int>(segundo.rCampo(tcInt, "b")), 2);
  // A copy of the reader keeps its file and group, and reads the same field.
  TLeitor copia = segundo;
  EXPECT_EQ(static_cast<int>(copia.rCampo(tcInt, "b")), 2);
}

TEST(LeitorCampo, NomeFixadoNaCompilacaoLeOMesmoQueOTexto) {
  TLeitor l;
  // _campo names match ignoring case, as text names do: "vbc" finds the first vBC, not VBC. A tag
  // with attributes and an empty pair yield their content.
  l.SetArquivo("<g><vBC>1.50</vBC><VBC>9</VBC><cst>60</cst><x Id=\"1\">att</x><e></e></g>");
  l.SetGrupo(l.Arquivo());
  EXPECT_EQ(l.ConteudoDe("vbc"_campo), "1.50");
  EXPECT_EQ(l.rCampo(tcDe2, "VBC"_campo).Moeda(), l.rCampo(tcDe2, "VBC").Moeda());
  EXPECT_EQ(l.rCampo(tcStr, "CST"_campo).Texto(), "60");
  EXPECT_EQ(l.ConteudoDe("x"_campo), "att");
  EXPECT_EQ(l.ConteudoDe("e"_campo), "");
  EXPECT_EQ(l.ConteudoDe("ausente"_campo), "");
  // Buscar gives a 0-based offset. "<g><vBC>1.50</vBC><VBC>9</VBC>" is 30 bytes, so <cst> starts
  // at 30, and a search from 31 finds nothing.
  EXPECT_EQ(l.Buscar(l.ArquivoTexto(), "<cst>"), 30u);
  EXPECT_EQ(l.Buscar(l.ArquivoTexto(), "<cst>", 31), TLeitorTexto::npos);
}

struct CasoMoeda {
  const char *texto;
  std::int64_t bruto;
};
class LeitorMoeda : public ::testing::TestWithParam<CasoMoeda> {};
// MoedaDoTexto gives raw ten-thousandths, so "12.5" is 125000.
TEST_P(LeitorMoeda, RegraDosNumerosEmDinheiro) {
  EXPECT_EQ(leitor::MoedaDoTexto(GetParam().texto).Raw(), GetParam().bruto) << GetParam().texto;
}
// "2.00015" lies between 20001 and 20002 and ties to the even 20002. "5." and ",25" accept an
// empty side of the point, and a lone "-" is 0. "1.2.3" takes the last '.' as the decimal point,
// giving 12.3.
INSTANTIATE_TEST_SUITE_P(Tabela, LeitorMoeda,
                         ::testing::Values(CasoMoeda{"12.5", 125000}, CasoMoeda{"-0.5", -5000},
                                           CasoMoeda{"+3", 30000}, CasoMoeda{"5.", 50000},
                                           CasoMoeda{",25", 2500}, CasoMoeda{"1.234,56", 12345600},
                                           CasoMoeda{"1,234.56", 12345600},
                                           CasoMoeda{"2.00005", 20000}, CasoMoeda{"2.00015", 20002},
                                           CasoMoeda{"99999999999999.9999", 999999999999999999},
                                           CasoMoeda{"1e3", 10000000}, CasoMoeda{"abc", 0},
                                           CasoMoeda{"", 0}, CasoMoeda{"-", 0},
                                           CasoMoeda{"1.2.3", 123000}));

// ---------------------------------------------------------------------------
// Loading

TEST(LeitorCarregar, ArquivoComAsQuebrasDeLinhaQueOXmlLe) {
  testsupport::TempDir dir;
  // CarregarArquivo turns CR LF and a lone CR into LF, as an XML parser reads line ends.
  testsupport::WriteFile(dir / "a.xml", "<a>\n<b>1</b>\r\n<c>2</c>\r</a>");
  TLeitor l;
  EXPECT_TRUE(l.CarregarArquivo(dir / "a.xml"));
  EXPECT_EQ(l.Arquivo(), "<a>\n<b>1</b>\n<c>2</c>\n</a>");
}

TEST(LeitorCarregar, CodificacoesDoArquivo) {
  const std::string jose = "JOS\xC3\x89";  // JOSÉ in UTF-8
  struct Caso {
    std::string nome, bytes;
  };
  // Each file must decode to the same UTF-8 text. The encoding comes from the declaration or a
  // byte order mark; with neither, windows-1252 is used when the bytes are not valid UTF-8. The
  // UTF-16 strings are given an explicit length of 24 because they contain zero bytes.
  const std::vector<Caso> casos = {
      {"utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + jose + "</a>"},
      {"utf8-bom", "\xEF\xBB\xBF<a>" + jose + "</a>"},
      {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>JOS\xC9</a>"},
      {"latin1-aspas-simples", "<?xml version='1.0' encoding='iso-8859-1'?><a>JOS\xC9</a>"},
      {"cp1252-sem-declaracao", "<a>JOS\xC9</a>"},
      {"utf16le", std::string("\xFF\xFE<\0a\0>\0J\0O\0S\0\xC9\0<\0/\0a\0>\0", 24)},
      {"utf16be", std::string("\xFE\xFF\0<\0a\0>\0J\0O\0S\0\xC9\0<\0/\0a\0>", 24)},
      {"iconv", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>JOS\xC9</a>"},
  };
  testsupport::TempDir dir;
  for (const auto &c : casos) {
    testsupport::WriteFile(dir / c.nome, c.bytes);
    TLeitor l;
    l.CarregarArquivo(dir / c.nome);
    l.SetGrupo(l.Arquivo());
    EXPECT_EQ(l.rCampo(tcStr, "a").Texto(), jose) << c.nome;
  }
}

// Where a reader that keeps a file's bytes in place finds the text: the
// text DecodificarBytesXml makes of valid UTF-8 bytes starts there; npos
// where it converts the bytes whatever they are.
TEST(LeitorCarregar, InicioDoTextoUtf8ComoADecodificacaoDecide) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::string jose = "JOS\xC3\x89";
  struct Caso {
    std::string bytes;
    std::size_t inicio;
  };
  // The start is 0 when the bytes are taken as UTF-8: declared UTF-8 or US-ASCII, or no
  // declaration. It is 3 after a UTF-8 byte order mark, even when the declaration names another
  // encoding. It is npos for any other declared encoding and for UTF-16.
  const std::vector<Caso> casos = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + jose + "</a>", 0},
      {"<?xml version='1.0' encoding='utf8'?><a/>", 0},
      {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>" + jose + "</a>", 0},
      {"<?xml version=\"1.0\"?><a>" + jose + "</a>", 0},
      {"<a>" + jose + "</a>", 0},
      {"<a>JOS\xC9</a>", 0},  // read as windows-1252 only because it is not UTF-8
      {"\xEF\xBB\xBF<a>" + jose + "</a>", 3},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 3},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>JOSE</a>", npos},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", npos},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a/>", npos},
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10), npos},
      {std::string("\xFE\xFF\0<\0a\0/\0>", 10), npos},
  };
  for (const Caso &c : casos) {
    EXPECT_EQ(leitor::InicioDoTextoUtf8(c.bytes), c.inicio) << c.bytes;
    // DecodificarBytesXml is compared only where the bytes from the start are valid UTF-8, and it
    // must then return them unchanged.
    if (c.inicio != npos && leitor::Utf8Valido(c.bytes.substr(c.inicio))) {
      EXPECT_EQ(leitor::DecodificarBytesXml(c.bytes), c.bytes.substr(c.inicio)) << c.bytes;
    }
  }
}

TEST(LeitorCarregar, CodificacaoDesconhecidaOuArquivoAusente) {
  testsupport::TempDir dir;
  // An unknown declared encoding and a missing file each raise EFiscalDFeException, naming the
  // encoding or the path.
  testsupport::WriteFile(dir / "x.xml", "<?xml version=\"1.0\" encoding=\"X-NAO-EXISTE\"?><a/>");
  TLeitor l;
  try {
    l.CarregarArquivo(dir / "x.xml");
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_STREQ(e.what(), "Codificação de caracteres não suportada no arquivo XML: X-NAO-EXISTE");
  }
  try {
    l.CarregarArquivo(dir / "nao-existe.xml");
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_EQ(std::string(e.what()),
              "Arquivo: " + (dir / "nao-existe.xml").string() + " não encontrado");
  }
}

// A stream without end (a device, a pipe that never closes) is refused once
// it passes the limit instead of filling the memory.
TEST(LeitorCarregar, StreamSemFimERecusadoNoLimite) {
  // underflow refills the 4096-byte buffer with blanks on every call, so the stream never ends and
  // the reader must stop at its 64 MiB limit.
  struct SemFim : std::streambuf {
    char bloco[4096];
    int_type underflow() override {
      std::fill(std::begin(bloco), std::end(bloco), ' ');
      setg(bloco, bloco, std::end(bloco));
      return traits_type::to_int_type(bloco[0]);
    }
  } fonte;
  std::istream s(&fonte);
  TLeitor l;
  try {
    l.CarregarArquivo(s);
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_STREQ(e.what(), "O documento XML passa de 67108864 bytes, o limite do leitor");
  }
}

TEST(LeitorCarregar, StreamGuardaAsQuebrasDeLinha) {
  // Text loaded from a stream keeps its LF line breaks as they are.
  std::istringstream s("<a>\n<b>1</b></a>");
  TLeitor l;
  EXPECT_TRUE(l.CarregarArquivo(s));
  EXPECT_EQ(l.Arquivo(), "<a>\n<b>1</b></a>");
}

}  // namespace
