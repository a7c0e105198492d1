/*
 * Tests TGerador, which appends XML text to ArquivoFormatoXML one group or field at a time and
 * collects problems in ListaDeAlertas instead of failing. wCampo formats a value by its field
 * type, trims and filters text through FiltrarTextoXML, and checks presence and length against the
 * minimum, maximum and occurrence count. It then writes nothing, a short empty tag, or the value.
 * wGrupo opens and closes groups, keeps the path of open groups that alerts quote, and drives
 * indentation. Options on Opcoes change the decimal character, the empty-tag form, the alert
 * layout, line breaks, and whether anything is written at all.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/xml/Gerador.h"
#include "tests/support/TestSupport.h"

namespace {

// Alert messages as Mensagens extracts them, without the path, the ID or the final period.
const std::string ALERTA_VAZIO = "Nenhum valor informado";
const std::string ALERTA_MENOR = "Tamanho menor que o mínimo permitido";
const std::string ALERTA_MAIOR = "Tamanho maior que o máximo permitido";
const std::string ALERTA_INVALIDO = "Conteúdo inválido";

// One wCampo call per case. Occurrences of 0 make the field optional, 1 makes it required, and a
// negative count makes the call write nothing and record no alert.
struct CasoCampo {
  const char *Nome;
  TpcnTipoCampo Tipo;
  int Min, Max, Ocorrencias;
  TValorCampo Valor;
  std::string Xml;     // what the field writes
  std::string Alerta;  // the %MSG% of the one alert expected, empty for none
};

// Only the message part of the alerts, for tables.
std::vector<std::string> Mensagens(const TGerador &g) {
  std::vector<std::string> r;
  for (const auto &a : g.ListaDeAlertas) {
    const auto p = a.find(") - ");
    // For an alert such as TAG:... ID:B03/cNF(...) - Nenhum valor informado., the message starts
    // four characters after ") - " and stops before the final period, hence the length size - p -
    // 5.
    r.push_back(p == std::string::npos ? a : a.substr(p + 4, a.size() - p - 5));
  }
  return r;
}

// The 700 ms must not round 14:05:09 up in any time format.
const TDateTime DataHora = EncodeDateTime(2021, 10, 8, 14, 5, 9, 700);
const TDateTime SoData = EncodeDate(2021, 10, 8);

}  // namespace

TEST(Gerador, CadaFormatoDeCampo) {
  // Strings are trimmed and accent-filtered, with length counted in characters, so Ação fits 4..4
  // as Acao. Unreadable or fractional values for tcInt become 0, and a negative tcInt is padded
  // after its sign. A date of 0 or 0.5 counts as empty. tcEsp alerts on non-digits even when
  // optional and empty.
  const std::vector<CasoCampo> casos = {
      // tcStr
      {"str opcional vazio", tcStr, 1, 10, 0, "", "", ""},
      {"str obrigatorio vazio", tcStr, 1, 10, 1, "", "<x/>", ALERTA_VAZIO},
      {"str obrigatorio vazio min 0", tcStr, 0, 10, 1, "", "<x/>", ""},
      {"str so brancos", tcStr, 1, 10, 1, "   ", "<x/>", ALERTA_VAZIO},
      {"str aparado", tcStr, 1, 10, 1, "  abc  ", "<x>abc</x>", ""},
      {"str maior", tcStr, 1, 5, 1, "abcdef", "<x>abcdef</x>", ALERTA_MAIOR + " [abcdef]"},
      {"str menor", tcStr, 3, 5, 1, "ab", "<x>ab</x>", ALERTA_MENOR + " [ab]"},
      {"str conta caracteres", tcStr, 4, 4, 1, "Ação", "<x>Acao</x>", ""},
      {"str de inteiro", tcStr, 1, 5, 1, 42, "<x>42</x>", ""},
      {"str de moeda", tcStr, 1, 10, 1, Currency(12.5), "<x>12.5</x>", ""},
      // tcInt
      {"int obrigatorio zero", tcInt, 2, 2, 1, 0, "<x>00</x>", ""},
      {"int opcional zero", tcInt, 1, 2, 0, 0, "", ""},
      {"int", tcInt, 2, 2, 1, 35, "<x>35</x>", ""},
      {"int maior", tcInt, 2, 2, 1, 123, "<x>123</x>", ALERTA_MAIOR + " [123]"},
      {"int texto", tcInt, 1, 3, 1, " 7 ", "<x>7</x>", ""},
      {"int ilegivel", tcInt, 1, 3, 1, "12a", "<x>0</x>", ""},
      {"int real inteiro", tcInt, 1, 3, 1, 5.0, "<x>5</x>", ""},
      {"int real fracionario", tcInt, 1, 3, 1, 5.5, "<x>0</x>", ""},
      {"int negativo", tcInt, 3, 4, 1, -5, "<x>-05</x>", ""},
      {"int 64 bits", tcInt, 1, 20, 1, 9876543210LL, "<x>9876543210</x>", ""},
      // dates and times
      {"dat", tcDat, 10, 10, 1, DataHora, "<x>2021-10-08</x>", ""},
      {"dat vazia obrigatoria", tcDat, 10, 10, 1, 0.0, "<x/>", ALERTA_VAZIO},
      {"dat vazia opcional", tcDat, 10, 10, 0, 0.0, "", ""},
      {"dat hora sem data", tcDat, 10, 10, 0, 0.5, "", ""},
      {"dathor", tcDatHor, 19, 19, 1, DataHora, "<x>2021-10-08T14:05:09</x>", ""},
      {"dathor meia-noite", tcDatHor, 19, 19, 1, SoData, "<x>2021-10-08T00:00:00</x>", ""},
      {"hor", tcHor, 8, 8, 1, DataHora, "<x>14:05:09</x>", ""},
      {"hor meia-noite opcional", tcHor, 8, 8, 0, SoData, "", ""},
      {"datcfe", tcDatCFe, 8, 8, 1, DataHora, "<x>20211008</x>", ""},
      {"horcfe", tcHorCFe, 6, 6, 1, DataHora, "<x>140509</x>", ""},
      {"datvcto", tcDatVcto, 10, 10, 1, DataHora, "<x>08/10/2021</x>", ""},
      {"datvcto maior", tcDatVcto, 8, 8, 1, SoData, "<x>08/10/2021</x>",
       ALERTA_MAIOR + " [08/10/2021]"},
      {"dathorcfe", tcDatHorCFe, 0, 10, 0, DataHora, "<x></x>", ""},
      {"ano de 4 digitos", tcDat, 10, 10, 1, EncodeDate(987, 3, 4), "<x>0987-03-04</x>", ""},
      // tcEsp
      {"esp", tcEsp, 4, 4, 1, " 2110 ", "<x>2110</x>", ""},
      {"esp letras", tcEsp, 4, 4, 1, "21a0", "<x>21a0</x>", ALERTA_INVALIDO},
      {"esp vazio opcional", tcEsp, 4, 4, 0, "", "", ALERTA_INVALIDO},
      // decimals
      {"de2", tcDe2, 1, 15, 1, 1234.5, "<x>1234.50</x>", ""},
      {"de2 zero obrigatorio", tcDe2, 1, 15, 1, Currency(0), "<x>0.00</x>", ""},
      {"de2 zero opcional", tcDe2, 1, 15, 0, Currency(0), "", ""},
      {"de2 quase zero opcional", tcDe2, 1, 15, 0, 0.001, "<x>0.00</x>", ""},
      {"de2 13 inteiros", tcDe2, 1, 15, 1, Currency::FromRaw(12345678901234500),
       "<x>1234567890123.45</x>", ""},
      {"de2 14 inteiros", tcDe2, 1, 15, 1, 12345678901234.5, "<x>12345678901234.50</x>",
       ALERTA_MAIOR + " [12345678901234.5]"},
      {"de2 empate par", tcDe2, 1, 15, 1, 2.665, "<x>2.66</x>", ""},
      {"de2 empate impar", tcDe2, 1, 15, 1, 2.675, "<x>2.68</x>", ""},
      {"de2 soma binaria", tcDe2, 1, 15, 1, 0.1 + 0.2, "<x>0.30</x>", ""},
      {"de2 vai um", tcDe2, 1, 15, 1, 99.995, "<x>100.00</x>", ""},
      {"de2 negativo", tcDe2, 1, 15, 1, -1.005, "<x>-1.00</x>", ""},
      {"de2 sem zero negativo", tcDe2, 1, 15, 1, -0.001, "<x>0.00</x>", ""},
      {"de2 moeda", tcDe2, 1, 15, 1, Currency::FromRaw(125), "<x>0.01</x>", ""},  // 0.0125
      {"de2 moeda empate impar", tcDe2, 1, 15, 1, Currency::FromRaw(135), "<x>0.01</x>", ""},
      {"de2 moeda 0.0150", tcDe2, 1, 15, 1, Currency::FromRaw(150), "<x>0.02</x>", ""},
      {"de2 texto virgula", tcDe2, 1, 15, 1, "1,5", "<x>1.50</x>", ""},
      {"de2 texto ilegivel", tcDe2, 1, 15, 1, "abc", "<x>0.00</x>", ""},
      {"de2 inteiro", tcDe2, 1, 15, 1, 7, "<x>7.00</x>", ""},
      {"de2 preenche minimo", tcDe2, 5, 15, 1, 1, "<x>001.00</x>", ""},
      {"de3 empate", tcDe3, 1, 15, 1, 2.0005, "<x>2.000</x>", ""},
      {"de3 empate impar", tcDe3, 1, 15, 1, 2.0015, "<x>2.002</x>", ""},
      {"de4 moeda", tcDe4, 1, 15, 1, Currency::FromRaw(12345), "<x>1.2345</x>", ""},
      {"de6 moeda", tcDe6, 1, 15, 1, Currency::FromRaw(12345), "<x>1.234500</x>", ""},
      {"de8", tcDe8, 1, 15, 1, 0.123456785, "<x>0.12345678</x>", ""},
      {"de10", tcDe10, 1, 21, 1, 0.1234567891, "<x>0.1234567891</x>", ""},
      {"de10 empate", tcDe10, 1, 21, 1, 12.34567890125, "<x>12.3456789012</x>", ""},
      {"de10 minimo", tcDe10, 1, 21, 1, 1e-11, "<x>0.0000000000</x>", ""},
      {"de10 grande", tcDe10, 1, 21, 1, 123456789.5, "<x>123456789.5000000000</x>", ""},
      // others
      {"bool verdadeiro", tcBoolStr, 4, 5, 1, true, "<x>true</x>", ""},
      {"bool falso opcional", tcBoolStr, 4, 5, 0, false, "<x>false</x>", ""},
      {"numstr", tcNumStr, 5, 5, 1, " 42 ", "<x>00042</x>", ""},
      {"numstr vazio opcional", tcNumStr, 5, 5, 0, "", "", ""},
      {"negativo nada faz", tcStr, 1, 2, -1, "invalido demais", "", ""},
      {"negativo esp", tcEsp, 1, 2, -1, "x", "", ""},
  };
  // Decimals round half to even on the decimal digits, not on the binary double: 2.665 gives 2.66,
  // 2.675 gives 2.68, 0.0150 gives 0.02, and -0.001 gives 0.00 with no minus sign. Minimum and
  // maximum count digits without the point: 13+2 digits fit 15 but 14+2 do not, and a minimum of 5
  // pads 1 to 001.00. The size alert quotes the unformatted value.
  for (const auto &c : casos) {
    TGerador g;
    // A new generator per case, so the output and alerts belong to that case alone. Teste is the
    // description quoted in alerts.
    g.wCampo(c.Tipo, "Z01", "x", c.Min, c.Max, c.Ocorrencias, c.Valor, "Teste");
    EXPECT_EQ(g.ArquivoFormatoXML, c.Xml) << c.Nome;
    const auto msgs = Mensagens(g);
    if (c.Alerta.empty()) {
      EXPECT_TRUE(msgs.empty()) << c.Nome << ": " << (msgs.empty() ? "" : msgs[0]);
    } else {
      ASSERT_EQ(msgs.size(), 1u) << c.Nome;
      EXPECT_EQ(msgs[0], c.Alerta) << c.Nome;
    }
  }
}

TEST(Gerador, TextoOriginalMantemBrancosSemFiltro) {
  TGerador g;
  // With the filter flag false, tcStrOrig text is kept as given. With the default filter the
  // blanks are trimmed and runs of spaces collapsed.
  g.wCampo(tcStrOrig, "Z01", "x", 1, 20, 1, "  a  b ", "", false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<x>  a  b </x>");
  g.ArquivoFormatoXML.clear();
  g.wCampo(tcStrOrig, "Z01", "x", 1, 20, 1, "  a  b ");
  EXPECT_EQ(g.ArquivoFormatoXML, "<x>a b</x>");
}

TEST(Gerador, OpcoesDeEscrita) {
  TGerador g;
  g.Opcoes.SuprimirDecimais = true;
  // With SuprimirDecimais a whole value drops its decimals, so 10.0 becomes 10 and fits a maximum
  // of 2, while 10.5 still gets two places.
  g.wCampo(tcDe2, "", "a", 1, 2, 1, 10.0);
  g.wCampo(tcDe2, "", "b", 1, 5, 1, 10.5);
  EXPECT_EQ(g.ArquivoFormatoXML, "<a>10</a><b>10.50</b>");
  EXPECT_TRUE(g.ListaDeAlertas.empty());

  TGerador v;
  v.Opcoes.DecimalChar = ',';
  v.Opcoes.TagVaziaNoFormatoResumido = false;
  v.wCampo(tcDe2, "", "a", 1, 15, 1, 1.5);
  // With TagVaziaNoFormatoResumido off, an empty field writes an opening and a closing tag,
  // attributes included, instead of the short form.
  v.wCampo(tcStr, "", "b", 0, 15, 1, "");
  v.wCampo(tcStr, "", "c", 0, 15, 1, "", "", true, "Id=\"1\"");
  EXPECT_EQ(v.ArquivoFormatoXML, "<a>1,50</a><b></b><c Id=\"1\"></c>");

  TGerador s;
  s.Opcoes.SomenteValidar = true;
  // SomenteValidar writes nothing but still records alerts, here for the empty required cNF.
  s.wGrupo("ide", "B01");
  s.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "");
  s.wGrupo("/ide");
  EXPECT_EQ(s.ArquivoFormatoXML, "");
  ASSERT_EQ(s.ListaDeAlertas.size(), 1u);

  TGerador a;
  // The ID, the tag name and the attribute text are trimmed before writing.
  a.wCampo(tcStr, " B01 ", "  natOp  ", 1, 60, 1, "Venda", "", true, "  xml:lang=\"pt\"  ");
  a.wCampo(tcStr, "", "vazio", 1, 60, 1, "", "", true, "Id=\"2\"");
  EXPECT_EQ(a.ArquivoFormatoXML, "<natOp xml:lang=\"pt\">Venda</natOp><vazio Id=\"2\"/>");
}

TEST(Gerador, AlertaComCaminhoDoGrupo) {
  TGerador g;
  // Groups whose opening matches one of these entries are still written but left out of the alert
  // path, so inside NFe and infNFe the path is just ide.
  g.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  g.Opcoes.QuebraLinha = ";";
  g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"");
  g.wGrupo("ide", "B01");
  g.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "", "Número da Nota Fiscal Eletrônica");
  ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
  // Alert layout: TAG: and the path of open groups, then ID: with id/tag(description), a dash, the
  // message and a period.
  EXPECT_EQ(g.ListaDeAlertas[0],
            "TAG:<ide> ID:B03/cNF(Número da Nota Fiscal Eletrônica) - Nenhum valor informado.");
  g.wGrupo("/ide");
  EXPECT_EQ(g.TagNivel(), "");

  g.wGrupo("det nItem=\"1\"", "H01");
  g.wGrupo("prod", "I01");
  // Groups that are not ignored keep their attributes in the path.
  EXPECT_EQ(g.TagNivel(), "<det nItem=\"1\"><prod>");
  g.wCampo(tcStr, "I02", "cProd", 1, 3, 1, "ABCD", "Código do produto");
  EXPECT_EQ(g.ListaDeAlertas.back(),
            "TAG:<det nItem=\"1\"><prod> ID:I02/cProd(Código do produto) - "
            "Tamanho maior que o máximo permitido [ABCD].");
  g.wGrupo("/prod");
  g.wGrupo("/det");
  EXPECT_EQ(g.TagNivel(), "");

  g.wGrupo("infAdic", "Z01");
  g.wGrupo("obsCont xCampo=\"a\"", "Z04");
  g.wCampo(tcStr, "Z06", "xTexto", 1, 60, 1, "", "Conteúdo do Campo");
  // obsCont is left out even though its entry names no attribute, so the path stays infAdic.
  EXPECT_EQ(g.ListaDeAlertas.back(),
            "TAG:<infAdic> ID:Z06/xTexto(Conteúdo do Campo) - Nenhum valor informado.");
  g.wGrupo("/obsCont");
  g.wGrupo("/infAdic");
  g.wGrupo("/infNFe");
  g.wGrupo("/NFe");
  EXPECT_EQ(g.TagNivel(), "");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
            "<ide><cNF/></ide><det nItem=\"1\"><prod><cProd>ABCD</cProd></prod></det>"
            "<infAdic><obsCont xCampo=\"a\"><xTexto/></obsCont></infAdic></infNFe></NFe>");
}

TEST(Gerador, GrupoComAtributoSaiDoCaminhoAoFechar) {
  TGerador g;
  g.wGrupo("envEvento versao=\"1.00\"");
  g.wGrupo("evento versao=\"1.00\"");
  g.wGrupo("infEvento Id=\"ID1\"");
  EXPECT_EQ(g.TagNivel(),
            "<envEvento versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID1\">");
  g.wGrupo("/infEvento");
  g.wGrupo("/evento");
  // Closing by bare name removes an opening that had attributes.
  EXPECT_EQ(g.TagNivel(), "<envEvento versao=\"1.00\">");
}

// Closing a group takes its innermost opening out of the path, with what is
// still open inside it.
TEST(Gerador, FecharGrupoTiraOMaisInternoDeMesmoNome) {
  TGerador g;
  g.wGrupo("a");
  g.wGrupo("b");
  g.wGrupo("a x=\"1\"");
  g.wGrupo("c");
  g.wGrupo("/a");
  EXPECT_EQ(g.TagNivel(), "<a><b>");
  g.wGrupo("/ab");  // no such group: the path stays
  EXPECT_EQ(g.TagNivel(), "<a><b>");
  g.wGrupo("/b");
  g.wGrupo("/a");
  EXPECT_EQ(g.TagNivel(), "");
}

TEST(Gerador, FormatoAlertaPersonalizadoEAlertaDireto) {
  TGerador g;
  // Each placeholder is replaced wherever it occurs, %MSG% twice here. %TAGNIVEL% is the path of
  // open groups.
  g.Opcoes.FormatoAlerta = "%MSG% em %TAG% (%ID%) %DESCRICAO%|%TAGNIVEL%|%MSG%";
  g.wGrupo("dest");
  g.wAlerta("E02", "CNPJ", "  CNPJ do destinatário ", "Conteúdo inválido");
  g.wAlerta("E02", "CNPJ", "x", "   ");  // blank alerts are not recorded
  ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
  // The description is trimmed before it goes into the alert.
  EXPECT_EQ(g.ListaDeAlertas[0],
            "Conteúdo inválido em CNPJ (E02) CNPJ do destinatário|<dest>|Conteúdo inválido");
}

TEST(Gerador, PrefixoEIdentacao) {
  TGerador g;
  g.Prefixo = "ds:";
  // IdentarXML puts each tag on its own line ending in CRLF, indented three spaces per open group.
  // Prefixo goes before every tag name, closing ones included.
  g.Opcoes.IdentarXML = true;
  g.wGrupo("Signature xmlns:ds=\"x\"", "XS01");
  g.wGrupo("SignedInfo", "XS02");
  g.wCampo(tcStr, "XS17", "DigestValue", 1, 999, 1, "abc");
  g.wGrupo("Reference URI=\"#1\"", "XS07", false);
  g.wGrupo("/Reference", "", false);
  g.wGrupo("/SignedInfo");
  g.wGrupo("/Signature");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<ds:Signature xmlns:ds=\"x\">\r\n"
            "   <ds:SignedInfo>\r\n"
            "      <ds:DigestValue>abc</ds:DigestValue>\r\n"
            "      <ds:Reference URI=\"#1\">\r\n"
            "      </ds:Reference>\r\n"
            "   </ds:SignedInfo>\r\n"
            "</ds:Signature>\r\n");
  // Balanced groups bring the level back to zero.
  EXPECT_EQ(g.Opcoes.NivelIdentacao, 0);

  TGerador i;
  // Groups listed here do not raise the level, so opening a and then menos leaves it at 1.
  i.IgnorarTagIdentacao = "|menos|";
  i.wGrupo("a");
  i.wGrupo("menos");
  EXPECT_EQ(i.Opcoes.NivelIdentacao, 1);
}

TEST(Gerador, FiltroDeTexto) {
  struct Caso {
    std::string Entrada;
    std::string Saida;
  };
  TGeradorOpcoes padrao;  // accents and double spaces removed, breaks vanish
  // With default options the filter escapes markup characters and maps Latin-1 letters and a few
  // signs to ASCII. It drops other symbols and removes line breaks. Tabs, control characters and
  // invalid bytes become blanks, which are then collapsed and trimmed.
  const std::vector<Caso> casos = {
      {"A & B  <C>", "A &amp; B &lt;C&gt;"},
      {"\"aspas\" e 'apostrofo'", "&quot;aspas&quot; e &#39;apostrofo&#39;"},
      {"Ação à vista: Çedilha ÑÖÜ øØ ÿ", "Acao a vista: Cedilha NOU 00 y"},
      {"ÀÁÂÃÄÅÆ ÈÉÊË ÌÍÎÏ ÐÒÓÔÕÖ×ÙÚÛÜÝÞß", "AAAAAAA EEEE IIII DOOOOOxUUUUYbB"},
      {"àáâãäåæ èéêë ìíîï ðñòóôõö÷ùúûüýþ", "aaaaaaa eeee iiii onooooo/uuuuyb"},
      {"10° C", "10 C"},
      {"preço € 5", "preco 5"},
      {"a\tb", "a b"},
      {"tab\b", "tab"},
      {"  muitos     espaços  ", "muitos espacos"},
      {"linha1\r\nlinha2\rlinha3\nlinha4", "linha1linha2linha3linha4"},
      {"\xC3", ""},
      {"ok\xFF\xFEok", "ok ok"},
      {"漢字x", "x"},
      {"", ""},
  };
  for (const auto &c : casos) EXPECT_EQ(FiltrarTextoXML(c.Entrada, padrao), c.Saida) << c.Entrada;

  TGeradorOpcoes nfe;
  nfe.QuebraLinha = ";";
  // Each break, with CRLF counted as one, becomes QuebraLinha. A text made of a single break gives
  // empty.
  EXPECT_EQ(FiltrarTextoXML("linha1\r\nlinha2\rlinha3\nlinha4", nfe),
            "linha1;linha2;linha3;linha4");
  EXPECT_EQ(FiltrarTextoXML("\r\n", nfe), "");
  EXPECT_EQ(FiltrarTextoXML("fim\n", nfe), "fim;");
  nfe.QuebraLinha = "\n";
  EXPECT_EQ(FiltrarTextoXML("a\r\nb", nfe), "a\nb");

  TGeradorOpcoes comAcentos;
  comAcentos.RetirarAcentos = false;
  comAcentos.RetirarEspacos = false;
  // With both options off, accents, € and typographic quotes pass unchanged. A character still not
  // kept, such as 漢 or a cut UTF-8 sequence, becomes ?, and a control character becomes a blank. A
  // tab survives because spaces are not touched.
  EXPECT_EQ(FiltrarTextoXML("Ação  € “x”", comAcentos), "Ação  € “x”");
  EXPECT_EQ(FiltrarTextoXML("漢x\x01y", comAcentos), "?x y");
  EXPECT_EQ(FiltrarTextoXML("ok\xC3", comAcentos), "ok?");
  EXPECT_EQ(FiltrarTextoXML("a\tb & c", comAcentos), "a\tb &amp; c");
}

TEST(Gerador, QuebraDeLinhaNoCampoDaNFe) {
  TGerador g;
  g.Opcoes.QuebraLinha = ";";
  // QuebraLinha also applies to text written through wCampo.
  g.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, "Obrigado\r\nVolte sempre");
  EXPECT_EQ(g.ArquivoFormatoXML, "<infCpl>Obrigado;Volte sempre</infCpl>");
  g.ArquivoFormatoXML.clear();
  // With the filter off, the ampersand goes out unescaped.
  g.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, "x & y", "", false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<infCpl>x & y</infCpl>");
}

TEST(Gerador, CampoCNPJouCPF) {
  struct Caso {
    const char *Nome;
    std::string Documento;
    bool Obrigatorio, PreencheZeros;
    std::string Xml;
    std::vector<std::string> Alertas;
  };
  // After cleaning, 11 or fewer characters give CPF, longer or empty values give CNPJ, and letters
  // are kept for alphanumeric CNPJ. Padding fills a CPF to 11 and a CNPJ to 14 and cuts longer
  // values to their first 14; a padded value that fails its check gets one alert. Without padding,
  // a bad length adds a second alert joining both IDs and names.
  const std::vector<Caso> casos = {
      {"cpf pontuado", "529.982.247-25", true, true, "<CPF>52998224725</CPF>", {}},
      {"cnpj pontuado", " 11.222.333/0001-81 ", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"cnpj alfanumerico", "12.ABC.345/01DE-35", true, true, "<CNPJ>12ABC34501DE35</CNPJ>", {}},
      {"12 digitos preenchidos",
       "001122233300",
       true,
       true,
       "<CNPJ>00001122233300</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido."}},
      {"vazio preenchido",
       "",
       true,
       true,
       "<CNPJ>00000000000000</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido."}},
      {"vazio sem preencher", "", true, false, "<CNPJ/>", {}},
      {"vazio opcional", "", false, true, "", {}},
      {"cpf curto preenchido",
       "123",
       true,
       true,
       "<CPF>00000000123</CPF>",
       {"TAG: ID:C02a/CPF(CPF) - Conteúdo inválido."}},
      {"cpf curto",
       "123",
       true,
       false,
       "<CPF>123</CPF>",
       {"TAG: ID:C02a/CPF(CPF) - Conteúdo inválido.",
        "TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."}},
      {"cnpj longo cortado", "112223330001810", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"cnpj longo",
       "112223330001810",
       true,
       false,
       "<CNPJ>112223330001810</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Tamanho maior que o máximo permitido [112223330001810].",
        "TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido.",
        "TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."}},
  };
  for (const auto &c : casos) {
    TGerador g;
    g.wCampoCNPJCPF("C02", "C02a", c.Documento, c.Obrigatorio, c.PreencheZeros);
    EXPECT_EQ(g.ArquivoFormatoXML, c.Xml) << c.Nome;
    EXPECT_EQ(g.ListaDeAlertas, c.Alertas) << c.Nome;
  }
}

TEST(Gerador, CNPJCPFComZeros) {
  // Punctuation and blanks are stripped. Up to 11 characters pad to 11, 12 to 14 pad to 14, and
  // longer values keep their first 14.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"", ""},
      {" . - ", ""},
      {"529.982.247-25", "52998224725"},
      {"123", "00000000123"},
      {"001122233300", "00001122233300"},
      {"112223330001810", "11222333000181"},
      {"12.ABC.345/01DE-35", "12ABC34501DE35"},
  };
  for (const auto &[documento, esperado] : casos)
    EXPECT_EQ(CNPJCPFComZeros(documento), esperado) << documento;
}

TEST(Gerador, CampoCNPJeCPFDeParteEstrangeira) {
  TGerador g;
  // With 1058 as the third argument the document is cleaned and checked. With 2496 an empty tag is
  // written and nothing is checked.
  g.wCampoCNPJ("#82", "11.222.333/0001-81", 1058);
  g.wCampoCNPJ("#82", "12.ABC.345/01DE-35", 1058);
  g.wCampoCNPJ("#82", "123", 2496);
  g.wCampoCPF("E03", "529.982.247-25", 1058);
  g.wCampoCPF("E03", "529", 2496);
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<CNPJ>11222333000181</CNPJ><CNPJ>12ABC34501DE35</CNPJ><CNPJ/>"
            "<CPF>52998224725</CPF><CPF/>");
  EXPECT_TRUE(g.ListaDeAlertas.empty()) << g.ListaDeAlertas[0];

  g.wCampoCNPJ("#82", "11.222.333/0001-18", 1058);
  ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
  // Wrong check digits give one invalid-content alert, described as CNPJ(MF).
  EXPECT_EQ(g.ListaDeAlertas[0], "TAG: ID:#82/CNPJ(CNPJ(MF)) - Conteúdo inválido.");
  g.ListaDeAlertas.clear();
  // Ten digits give both a minimum-length alert and an invalid-content alert.
  g.wCampoCPF("E03", "5299822472", 1058);
  EXPECT_EQ(g.ListaDeAlertas,
            (std::vector<std::string>{
                "TAG: ID:E03/CPF(CPF) - Tamanho menor que o mínimo permitido [5299822472].",
                "TAG: ID:E03/CPF(CPF) - Conteúdo inválido."}));
}

TEST(Gerador, TextoDiretoESalvarArquivo) {
  testsupport::TempDir dir;
  TGerador g;
  g.wGrupo("a");
  // wTexto copies text as given, so the ampersand is not escaped.
  g.wTexto("<protNFe>&</protNFe>");
  g.wGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML, "<a><protNFe>&</protNFe></a>");
  const auto caminho = (dir / "nota.xml").string();
  // SalvarArquivo adds a final newline, and a missing folder throws rather than returning false.
  EXPECT_TRUE(g.SalvarArquivo(caminho));
  EXPECT_EQ(testsupport::ReadFile(caminho), "<a><protNFe>&</protNFe></a>\n");
  EXPECT_THROW(g.SalvarArquivo((dir / "nao-existe" / "x.xml").string()), EFiscalDFeException);
}

TEST(Gerador, DecimaisNaoDependemDaLocalidade) {
  // A C++ global locale with ',' as separator...
  struct Virgula : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // Installs a numpunct with comma decimals and dot grouping as the global C++ locale, keeping the
  // previous one for restoring.
  const std::locale anterior =
      std::locale::global(std::locale(std::locale::classic(), new Virgula));
  // ... and the C locale of a comma country when the machine has one.
  const std::string cAnterior = std::setlocale(LC_ALL, nullptr);
  const char *cLocal = nullptr;
  // Tries common comma-locale names and keeps the first the machine has; setlocale returns null
  // for the others.
  for (const char *nome : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if ((cLocal = std::setlocale(LC_ALL, nome)) != nullptr) break;

  TGerador g;
  g.wCampo(tcDe2, "", "a", 1, 15, 1, 1234567.5);
  g.wCampo(tcDe4, "", "b", 1, 15, 1, Currency::FromRaw(-12345678));
  g.wCampo(tcDe10, "", "c", 1, 21, 1, 0.5);
  g.wCampo(tcStr, "", "d", 1, 21, 1, 2.25);
  g.wCampo(tcInt, "", "e", 1, 21, 1, 1234567);

  // Both locales are restored before any expectation, so a failure cannot leave the comma locale
  // to later tests.
  std::setlocale(LC_ALL, cAnterior.c_str());
  std::locale::global(anterior);
  // Every number keeps a point and no grouping: 1234567.5 becomes 1234567.50, and raw -12345678
  // becomes -1234.5678.
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<a>1234567.50</a><b>-1234.5678</b><c>0.5000000000</c><d>2.25</d><e>1234567</e>");
  if (cLocal == nullptr) GTEST_LOG_(INFO) << "no comma C locale installed; C++ locale checked only";
}
