// TNFeR on broken and hostile input: nothing crashes, hangs or reaches the
// file system or the network; each case ends with the model read or with a
// Portuguese message.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "NFeRNotaCompleta.h"
#include "TestSupport.h"
#include "nfe/xml/NFeR.h"

namespace {

using nfer_teste::kNotaCompleta;

// Runs f and turns an EFiscalDFeException from it into its message. The support helper answers
// "(nenhuma exceção)" when f throws nothing, and this maps that answer to "", so a successful read
// compares equal to the empty string.
template <typename F>
std::string MensagemDe(F &&f) {
  const std::string m = testsupport::MensagemDe<EFiscalDFeException>(std::forward<F>(f));
  return m == "(nenhuma exceção)" ? std::string() : m;
}

// The message of the failure, or "" when the note was read.
std::string Resultado(TNFe &nota, std::string xml) {
  // The reader is built over the caller's note, so a test can inspect the fields after a good
  // read. SetArquivo must come before LerXml, and both run inside the lambda, so a failure while
  // taking the text becomes the returned message just as a failure while reading it does.
  TNFeR r(nota);
  return MensagemDe([&] {
    r.Leitor().SetArquivo(std::move(xml));
    r.LerXml();
  });
}

// For cases that check only the message: the note is a throwaway local.
std::string Resultado(std::string xml) {
  TNFe nota;
  return Resultado(nota, std::move(xml));
}

// The smallest note the cases build on: each test splices its hostile part into it with find and
// replace.
const std::string kNotaSimples =
    "<NFe><infNFe versao=\"4.00\" Id=\"NFe35240112345678000195650010000000011000000010\">"
    "<ide><nNF>1</nNF></ide><emit><xNome>EMPRESA</xNome></emit>"
    "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>"
    "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total></infNFe></NFe>";

// Each text must give exactly its message. "<html>" has the needed attributes on the wrong
// element, so the reader reports a missing Id instead of a parse error.
TEST(NFeRHostil, TextoVazioOuSemNFe) {
  struct Caso {
    std::string xml, mensagem;
  };
  const Caso casos[] = {
      {"", "XML incompleto: nenhum elemento encontrado no documento"},
      {"   \r\n", "XML incompleto: nenhum elemento encontrado no documento"},
      {"isto não é XML", "XML mal formado (linha 1): texto fora do elemento raiz: isto não é XML"},
      {"<html><body Id=\"x1\" versao=\"4\">oi</body></html>", "Não encontrei o atributo: Id"},
      // An infNFe that is not the NFe's own child is not the note's.
      {"<NFe><x><infNFe versao=\"4.00\" Id=\"NFe1\"/></x></NFe>", "Não encontrei o atributo: Id"},
      {std::string("\0\0\0<NFe\0>", 9),
       "XML mal formado (linha 1): byte nulo (0x00) na posição 0, seguido de mais texto"},
      {kNotaSimples + kNotaSimples, "XML mal formado: mais de um elemento raiz (<NFe> e <NFe>)"},
  };
  // Streams the input so that a failing case shows which text it was.
  for (const Caso &c : casos) EXPECT_EQ(Resultado(c.xml), c.mensagem) << c.xml;
  // Bytes 0 that only pad the end of a file are no part of it.
  EXPECT_EQ(Resultado(kNotaSimples + std::string("\0\0\n\0", 4)), "");
}

// Every cut of the full CR LF note must be refused, either as unfinished XML or as a note without
// its attributes. No cut may be taken for a good read.
TEST(NFeRHostil, TextoTruncadoEmQualquerPontoERecusado) {
  const std::string completo = nfer_teste::ComCRLF(kNotaCompleta);
  ASSERT_EQ(Resultado(completo), "");
  int recusados = 0;
  // Cuts land every 41 bytes. The condition n + 12 < size keeps each cut at least 13 bytes short,
  // and the tail "</nfeProc>\r\n" is 12 bytes, so every cut loses at least the closing tag's first
  // byte.
  for (std::size_t n = 0; n + 12 < completo.size(); n += 41) {
    const std::string msg = Resultado(completo.substr(0, n));
    ASSERT_FALSE(msg.empty()) << "cut at " << n;
    EXPECT_TRUE(msg.starts_with("XML incompleto") || msg.starts_with("Não encontrei o atributo"))
        << msg << " (cut at " << n << ")";
    ++recusados;
  }
  // More than 400 cuts shows that the loop really walked the whole note.
  EXPECT_GT(recusados, 400);
  // Cut inside the last closing tag, and with only blanks after it missing.
  EXPECT_EQ(Resultado(completo.substr(0, completo.rfind("</nfeProc>") + 5)),
            "XML incompleto: o elemento <nfeProc> não foi fechado (o texto termina antes de "
            "</nfeProc>)");
  EXPECT_EQ(Resultado(completo.substr(0, completo.rfind("</nfeProc>") + 10)), "");
  // Dropping 6 bytes removes "</NFe>". The replacement adds blanks before ">", which an end tag
  // allows.
  EXPECT_EQ(Resultado(kNotaSimples.substr(0, kNotaSimples.size() - 6) + "</NFe  >"), "");
}

TEST(NFeRHostil, ArquivoEmISO88591) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kNotaSimples;
  // 7 is the length of "EMPRESA". The Latin-1 bytes must come out as UTF-8, as the expectation
  // below shows.
  xml.replace(xml.find("EMPRESA"), 7, "A\xC7\xC3O & CIA");  // AÇÃO in Latin-1
  // Escapes only the "&", the first character of "& CIA", so the text stays well formed.
  xml.replace(xml.find("& CIA"), 1, "&amp;");
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "nota.xml", xml);
  TNFe nota;
  TNFeR r(nota);
  r.Leitor().CarregarArquivo(dir / "nota.xml");
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(nota.Emit.xNome, "A\xC3\x87\xC3\x83O & CIA");
  EXPECT_EQ(nota.Det.Count(), 1);
}

// A DTD changes what a parser reads (entities, default attributes) and is
// never part of a note: a text that declares one is refused, and nothing it
// names is ever read or fetched.
TEST(NFeRHostil, DoctypeRecusadoSemLerNadaDoQueEleAponta) {
  // A secret file and a loopback listener stand as targets that an entity could reach. The xNome
  // check and AlguemConectou prove that neither was touched.
  testsupport::TempDir dir;
  const std::string segredo = "CONTEUDO-SECRETO-QUE-NAO-PODE-VAZAR";
  testsupport::WriteFile(dir / "segredo.txt", segredo);
  testsupport::TEscutaLoopback escuta;
  const std::string url = "http://127.0.0.1:" + std::to_string(escuta.Porta()) + "/x";

  std::string xml = kNotaSimples;
  // The names arquivo and rede are entities declared in externas. 8 is the length of "<cProd>A".
  xml.replace(xml.find("EMPRESA"), 7, "&arquivo;");
  xml.replace(xml.find("<cProd>A"), 8, "<cProd>&rede;");
  std::string externas =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE NFe [\n"
      "<!ENTITY arquivo SYSTEM \"file://" +
      (dir / "segredo.txt").string() +
      "\">\n"
      "<!ENTITY rede SYSTEM \"" +
      url +
      "\">\n"
      "<!ENTITY senhas SYSTEM \"file:///etc/passwd\">\n"
      "<!ENTITY % dtd SYSTEM \"" +
      url + "\"> %dtd;\n]>\n" + xml;
  // Each level l1 to l9 holds ten references to the level before, so l9 would expand to 10^9
  // copies of "lol". This is refused on sight of the DOCTYPE and never expanded.
  std::string expansao = "<!DOCTYPE NFe [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    expansao += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) expansao += "&l" + std::to_string(i - 1) + ";";
    expansao += "\">";
  }
  expansao += "]>" + xml;

  // Each text goes through both entry points, loading a file and then LerXml, and SetXMLString.
  // Both must refuse with the same message and leave the note empty.
  for (const std::string &texto : {externas, expansao}) {
    testsupport::WriteFile(dir / "nota.xml", texto);
    TNFe nota;
    TNFeR r(nota);
    r.Leitor().CarregarArquivo(dir / "nota.xml");
    EXPECT_EQ(MensagemDe([&] { r.LerXml(); }), "Documento com DOCTYPE (DTD) não é aceito");
    EXPECT_EQ(nota.Emit.xNome, "");
    TNFe outra;
    EXPECT_EQ(MensagemDe([&] { SetXMLString(outra, texto); }),
              "Documento com DOCTYPE (DTD) não é aceito");
  }
  // Checked after both texts, so a fetch made by either one would show here.
  EXPECT_FALSE(escuta.AlguemConectou());
}

TEST(NFeRHostil, NotaDe50MBComUmCampoEnorme) {
  std::string xml = kNotaSimples;
  // 50u << 20 is 52,428,800 bytes in a single text field.
  const std::string enorme(50u << 20, 'x');
  xml.insert(xml.find("</infNFe>"), "<infAdic><infCpl>" + enorme + "</infCpl></infAdic>");
  TNFe nota;
  ASSERT_EQ(Resultado(nota, std::move(xml)), "");
  EXPECT_EQ(nota.InfAdic.infCpl.size(), enorme.size());
  EXPECT_EQ(nota.Det.Count(), 1);
}

TEST(NFeRHostil, NotaDe50MBComMilharesDeItens) {
  std::string itens;
  const std::string texto(2000, 'y');
  int n = 0;
  // Each item is about 2,160 bytes: 2,000 of text plus markup and the number twice. The loop
  // therefore builds some 24 thousand items.
  while (itens.size() < (50u << 20)) {
    ++n;
    itens += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + std::to_string(n) +
             "</cProd><vProd>1.00</vProd></prod><imposto><ICMS><ICMS00><CST>00</CST></ICMS00>"
             "</ICMS></imposto><infAdProd>" +
             texto + "</infAdProd></det>";
  }
  std::string xml = kNotaSimples;
  const std::size_t ini = xml.find("<det ");
  // Replaces the note's single det, from "<det " up to "<total>", with the generated items. The
  // last item's cProd equal to n shows that none was dropped or reordered.
  xml.replace(ini, xml.find("<total>") - ini, itens);
  TNFe nota;
  ASSERT_EQ(Resultado(nota, std::move(xml)), "");
  ASSERT_EQ(nota.Det.Count(), n);
  EXPECT_EQ(nota.Det[n - 1].Prod.cProd, std::to_string(n));
  EXPECT_EQ(nota.Total.ICMSTot.vNF, Currency(1));
}

TEST(NFeRHostil, ListaComUmMilhaoDeGrupos) {
  std::string grupos;
  grupos.reserve(30u << 20);
  for (int i = 0; i < 1000000; ++i) grupos += "<autXML><CPF>12345678909</CPF></autXML>";
  std::string xml = kNotaSimples;
  // Inserted before the first det, where autXML groups sit in a note.
  xml.insert(xml.find("<det "), grupos);
  TNFe nota;
  ASSERT_EQ(Resultado(nota, std::move(xml)), "");
  EXPECT_EQ(nota.autXML.Count(), 1000000);
}

TEST(NFeRHostil, LixoDe50MBERecusadoComOPrimeiroProblema) {
  std::string lixo;
  lixo.reserve(50u << 20);
  // Fixed seed: the same 50 MB each run, so the line-1 expectation stays stable.
  unsigned x = 12345;
  while (lixo.size() < (50u << 20)) {
    x = x * 1103515245u + 12345u;
    // (x >> 16) % 12 picks one of the 12 characters of the string, all of them markup, blanks or
    // letters, and uses the state's upper bits.
    const char c = "<>/ ab=\"'&;\n"[(x >> 16) % 12];
    lixo += c;
  }
  const std::string msg = Resultado(std::move(lixo));
  EXPECT_TRUE(msg.starts_with("XML mal formado (linha 1): ")) << msg;
}

TEST(NFeRHostil, DocumentoAcimaDoLimiteERecusadoComMensagem) {
  testsupport::TempDir dir;
  {
    std::ofstream f(dir / "grande.xml", std::ios::binary);
    // Seeking to TamanhoMaximo and writing one byte makes the file one byte over the limit without
    // writing the bytes before it.
    f.seekp(static_cast<std::streamoff>(TLeitorDocumento::TamanhoMaximo));
    f.put('x');
  }
  TLeitor l;
  try {
    l.CarregarArquivo(dir / "grande.xml");
    // Reached only if loading the oversized file did not throw.
    FAIL();
  } catch (const EFiscalDFeException &e) {
    // The message must state the limit in bytes.
    EXPECT_NE(std::string(e.what()).find("o limite é de 67108864 bytes"), std::string::npos)
        << e.what();
  }
}

}  // namespace
