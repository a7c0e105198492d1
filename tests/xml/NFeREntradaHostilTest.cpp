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

// The message of the failure, or "" when the note was read.
std::string Resultado(TNFe &nota, std::string xml) {
  TNFeR r(nota);
  r.Leitor().SetArquivo(std::move(xml));
  try {
    r.LerXml();
    return {};
  } catch (const EFiscalDFeException &e) {
    return e.what();
  }
}

std::string Resultado(std::string xml) {
  TNFe nota;
  return Resultado(nota, std::move(xml));
}

const std::string kNotaSimples =
    "<NFe><infNFe versao=\"4.00\" Id=\"NFe35240112345678000195650010000000011000000010\">"
    "<ide><nNF>1</nNF></ide><emit><xNome>EMPRESA</xNome></emit>"
    "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>"
    "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total></infNFe></NFe>";

TEST(NFeRHostil, TextoVazioOuSemNFe) {
  EXPECT_EQ(Resultado(""), "Não encontrei o atributo: Id");
  EXPECT_EQ(Resultado("   \r\n"), "Não encontrei o atributo: Id");
  EXPECT_EQ(Resultado("isto não é XML"), "Não encontrei o atributo: Id");
  EXPECT_EQ(Resultado("<html><body Id=\"x1\" versao=\"4\">oi</body></html>"),
            "Não encontrei o atributo: Id");
  EXPECT_EQ(Resultado(std::string("\0\0\0<NFe\0>", 9)), "Não encontrei o atributo: Id");
}

TEST(NFeRHostil, TextoTruncadoEmQualquerPontoERecusado) {
  const std::string completo = nfer_teste::ComCRLF(kNotaCompleta);
  ASSERT_EQ(Resultado(completo), "");
  int recusados = 0;
  for (std::size_t n = 0; n + 12 < completo.size(); n += 41) {
    const std::string msg = Resultado(completo.substr(0, n));
    ASSERT_FALSE(msg.empty()) << "cut at " << n;
    EXPECT_TRUE(msg.starts_with("XML incompleto") || msg.starts_with("Não encontrei o atributo"))
        << msg << " (cut at " << n << ")";
    ++recusados;
  }
  EXPECT_GT(recusados, 400);
  // Cut inside the last closing tag, and with only blanks after it missing.
  EXPECT_EQ(Resultado(completo.substr(0, completo.rfind("</nfeProc>") + 5)),
            "XML incompleto: o elemento <nfeProc> não foi fechado (o texto termina antes de "
            "</nfeProc>)");
  EXPECT_EQ(Resultado(completo.substr(0, completo.rfind("</nfeProc>") + 10)), "");
  EXPECT_EQ(Resultado(kNotaSimples.substr(0, kNotaSimples.size() - 6) + "</NFe  >"), "");
}

TEST(NFeRHostil, ArquivoEmISO88591) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kNotaSimples;
  xml.replace(xml.find("EMPRESA"), 7, "A\xC7\xC3O & CIA");  // AÇÃO in Latin-1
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

TEST(NFeRHostil, EntidadeExternaNuncaEResolvida) {
  testsupport::TempDir dir;
  const std::string segredo = "CONTEUDO-SECRETO-QUE-NAO-PODE-VAZAR";
  testsupport::WriteFile(dir / "segredo.txt", segredo);
  testsupport::TEscutaLoopback escuta;
  const std::string url = "http://127.0.0.1:" + std::to_string(escuta.Porta()) + "/x";

  std::string xml = kNotaSimples;
  xml.replace(xml.find("EMPRESA"), 7, "&arquivo;");
  xml.replace(xml.find("<cProd>A"), 8, "<cProd>&rede;");
  xml =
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
  testsupport::WriteFile(dir / "nota.xml", xml);

  TNFe nota;
  TNFeR r(nota);
  r.Leitor().CarregarArquivo(dir / "nota.xml");
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(nota.Emit.xNome, "&arquivo;");
  EXPECT_EQ(nota.Det[0].Prod.cProd, "&rede;");
  EXPECT_EQ(nota.infNFe.ID, "NFe35240112345678000195650010000000011000000010");
  EXPECT_EQ(nota.Total.ICMSTot.vNF, Currency(1));
  EXPECT_FALSE(escuta.AlguemConectou());

  // Through the in-memory entry as well.
  TNFe outra;
  SetXMLString(outra, xml);
  EXPECT_EQ(outra.Emit.xNome, "&arquivo;");
  EXPECT_FALSE(escuta.AlguemConectou());
}

TEST(NFeRHostil, ExpansaoExponencialDeEntidadesNaoAcontece) {
  std::string dtd = "<!DOCTYPE NFe [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    dtd += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  dtd += "]>";
  std::string xml = kNotaSimples;
  xml.replace(xml.find("EMPRESA"), 7, "&l9;");
  TNFe nota;
  EXPECT_EQ(Resultado(nota, dtd + xml), "");
  EXPECT_EQ(nota.Emit.xNome, "&l9;");
}

TEST(NFeRHostil, NotaDe50MBComUmCampoEnorme) {
  std::string xml = kNotaSimples;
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
  while (itens.size() < (50u << 20)) {
    ++n;
    itens += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + std::to_string(n) +
             "</cProd><vProd>1.00</vProd></prod><imposto><ICMS><ICMS00><CST>00</CST></ICMS00>"
             "</ICMS></imposto><infAdProd>" +
             texto + "</infAdProd></det>";
  }
  std::string xml = kNotaSimples;
  const std::size_t ini = xml.find("<det ");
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
  xml.insert(xml.find("<det "), grupos);
  TNFe nota;
  ASSERT_EQ(Resultado(nota, std::move(xml)), "");
  EXPECT_EQ(nota.autXML.Count(), 1000000);
}

TEST(NFeRHostil, LixoDe50MBERecusado) {
  std::string lixo;
  lixo.reserve(50u << 20);
  unsigned x = 12345;
  while (lixo.size() < (50u << 20)) {
    x = x * 1103515245u + 12345u;
    const char c = "<>/ ab=\"'&;\n"[(x >> 16) % 12];
    lixo += c;
  }
  EXPECT_EQ(Resultado(std::move(lixo)), "Não encontrei o atributo: Id");
}

TEST(NFeRHostil, DocumentoAcimaDoLimiteERecusadoComMensagem) {
  testsupport::TempDir dir;
  {
    std::ofstream f(dir / "grande.xml", std::ios::binary);
    f.seekp(static_cast<std::streamoff>(TLeitorDocumento::TamanhoMaximo));
    f.put('x');
  }
  TLeitor l;
  try {
    l.CarregarArquivo(dir / "grande.xml");
    FAIL();
  } catch (const EFiscalDFeException &e) {
    EXPECT_NE(std::string(e.what()).find("o limite é de 67108864 bytes"), std::string::npos)
        << e.what();
  }
}

}  // namespace
