// The writer's root, key, identification and parties.

#include <gtest/gtest.h>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "nfe/xml/ChaveAcesso.h"

using namespace nfewteste;

namespace {

using NFeW = TTesteEscritor;

// The fake draw turns a zero cNF into 7654321. The test checks four things: the code is written
// zero-padded to eight digits, it is stored back into the model, it sits at key offset 35 once the
// three-character "NFe" prefix is dropped by substr(3), and cDV is the modulo-11 digit of the
// first 43 key digits.
TEST_F(NFeW, CodigoNumericoZeroEhSorteadoEGuardadoNoModelo) {
  SetSorteioCodigoNumericoForTesting([] { return 7654321; });
  TNFe nota = notasteste::NFCeRegimeNormal();
  nota.Ide.cNF = 0;
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  // Resetting the hook with an empty function right after the one generation keeps the fake draw
  // from reaching any other generation or test.
  SetSorteioCodigoNumericoForTesting({});

  EXPECT_EQ(nota.Ide.cNF, 7654321);
  EXPECT_EQ(Valor(xml, "cNF"), "07654321");
  const std::string chave = nota.infNFe.ID.substr(3);
  EXPECT_EQ(chave.substr(35, 8), "07654321");
  EXPECT_EQ(nota.Ide.cDV, DigitoModulo11(chave.substr(0, 43)));
  EXPECT_EQ(Valor(xml, "cDV"), std::to_string(nota.Ide.cDV));
  EXPECT_EQ(w.ChaveAcesso(), chave);

  // The stored code keeps the key on the next generation, whatever is drawn.
  SetSorteioCodigoNumericoForTesting([] { return 1111; });
  // Reuses the same writer. Because cNF is now nonzero in the model, the different draw of 1111
  // must not be used.
  Gerar(w);
  SetSorteioCodigoNumericoForTesting({});
  EXPECT_EQ(nota.infNFe.ID.substr(3), chave);
}

// For a note issued by a public office, the key's CNPJ slice must come from Avulsa.CNPJ. That
// slice is ID characters 9 to 22, which are key positions 6 to 19 once the prefix is dropped.
TEST_F(NFeW, ChaveDaNotaAvulsaUsaOCNPJDoOrgao) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Avulsa.CNPJ = "19131243000197";
  nota.Avulsa.xOrgao = "SECRETARIA DA FAZENDA";
  nota.Avulsa.matr = "12345";
  nota.Avulsa.xAgente = "AGENTE FISCAL";
  nota.Avulsa.UF = "SP";
  nota.Avulsa.repEmi = "POSTO FISCAL CENTRO";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(nota.infNFe.ID.substr(9, 14), "19131243000197");
  const std::string avulsa = Elemento(xml, "avulsa");
  // The expected text also fixes the order of avulsa's children.
  EXPECT_EQ(avulsa,
            "<avulsa><CNPJ>19131243000197</CNPJ><xOrgao>SECRETARIA DA FAZENDA</xOrgao>"
            "<matr>12345</matr><xAgente>AGENTE FISCAL</xAgente><UF>SP</UF>"
            "<repEmi>POSTO FISCAL CENTRO</repEmi></avulsa>");
  // avulsa comes right after emit.
  EXPECT_NE(xml.find("</emit><avulsa>"), std::string::npos);
}

// rfind(prefix, 0) only matches at position 0, so this is a starts-with check: no XML declaration
// may come before the NFe element.
TEST_F(NFeW, SemProtocoloOTextoComecaPeloNFeSemDeclaracao) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
                      "Id=\"NFe",
                      0),
            0u);
  EXPECT_EQ(xml.substr(xml.size() - 6), "</NFe>");
}

// Filling procNFe wraps the note in nfeProc and appends protNFe. xMotivo carries &, < and > to
// check that they are escaped. dhRecbto is expected to be written with a -03:00 offset.
TEST_F(NFeW, ComProtocoloAEnvolveEmNfeProc) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.procNFe.tpAmb = taHomologacao;
  nota.procNFe.verAplic = "SP_NFCE_PL_009_V400";
  nota.procNFe.chNFe = "35261211222333000181650010000005019405961213";
  nota.procNFe.dhRecbto = EncodeDateTime(2026, 12, 10, 15, 0, 1);
  nota.procNFe.nProt = "135260000000001";
  nota.procNFe.digVal = "GDdWdZSz0vEQL05tjKvK6QgnRmU=";
  nota.procNFe.cStat = 100;
  nota.procNFe.xMotivo = "Autorizado o uso da NF-e & <teste>";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(xml.rfind("<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">",
                      0),
            0u);
  const std::string protocolo =
      "</NFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFCE_PL_009_V400</verAplic>"
      "<chNFe>35261211222333000181650010000005019405961213</chNFe>"
      "<dhRecbto>2026-12-10T15:00:01-03:00</dhRecbto><nProt>135260000000001</nProt>"
      "<digVal>GDdWdZSz0vEQL05tjKvK6QgnRmU=</digVal><cStat>100</cStat>"
      "<xMotivo>Autorizado o uso da NF-e &amp; &lt;teste&gt;</xMotivo></infProt></protNFe>"
      "</nfeProc>";
  // Guards the substr below, which would throw out_of_range if the output were shorter than the
  // expected tail.
  ASSERT_GE(xml.size(), protocolo.size());
  EXPECT_EQ(xml.substr(xml.size() - protocolo.size()), protocolo);

  // The writer built earlier sees these later changes to nota. cMsg and xMsg are only written once
  // they are set, right after xMotivo.
  nota.procNFe.cMsg = 200;
  nota.procNFe.xMsg = "Mensagem da SEFAZ";
  const std::string comMensagem = Gerar(w);
  EXPECT_NE(comMensagem.find("</xMotivo><cMsg>200</cMsg><xMsg>Mensagem da SEFAZ</xMsg></infProt>"),
            std::string::npos);
}

// The name is the 44-character key plus "-nfe.xml", which is 8 characters, so 52 in total.
TEST_F(NFeW, ObterNomeArquivoSaoOsDigitosDoIdMaisSufixo) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  TNFeW w(nota);
  Gerar(w);
  EXPECT_EQ(w.ObterNomeArquivo(), nota.infNFe.ID.substr(3) + "-nfe.xml");
  EXPECT_EQ(w.ObterNomeArquivo().size(), 44u + 8u);
}

// An alphanumeric CNPJ loses its punctuation but keeps its letters, so "12.ABC.345/01DE-35"
// becomes the 14 characters at key offset 6. The file name and the signature URI both use that
// same key.
TEST_F(NFeW, CNPJAlfanumericoDoEmitentePermaneceNaChaveENoNomeDoArquivo) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Emit.CNPJCPF = "12.ABC.345/01DE-35";
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  Gerar(w);
  const std::string chave = nota.infNFe.ID.substr(3);
  EXPECT_EQ(chave.substr(6, 14), "12ABC34501DE35");
  EXPECT_EQ(w.ObterNomeArquivo(), chave + "-nfe.xml");
  EXPECT_EQ(nota.signature.URI, "#NFe" + chave);
}

// The fixture is model 65. "2026-12-10T14:05:09-03:00" counts 10 date, 1 "T", 8 time and 6 offset
// characters, which makes 25.
TEST_F(NFeW, DataHoraDeEmissaoTemVinteECincoCaracteres) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(Valor(xml, "dhEmi"), "2026-12-10T14:05:09-03:00");
  EXPECT_EQ(Valor(xml, "dhCont"), "2026-12-10T13:45:09-03:00");
  EXPECT_EQ(Valor(xml, "xJust"), "SEM COMUNICACAO COM A SEFAZ NO MOMENTO DA VENDA");
  // dhSaiEnt belongs to model 55 only.
  nota.Ide.dSaiEnt = nota.Ide.dEmi;
  EXPECT_EQ(Elemento(Gerar(w), "dhSaiEnt"), "");
}

// Table-driven cases. An anonymous consumer gets no dest group. A CPF is written digits only, and
// the name is replaced by the homologation text.
TEST_F(NFeW, DestinatarioDaNFCe) {
  struct Caso {
    const char *Nome;
    std::string CNPJCPF, idEstrangeiro, UF;
    std::string Esperado;  // the dest group, "" for none
  };
  const std::vector<Caso> casos = {
      {"consumidor anonimo", "", "", "", ""},
      {"so CPF", "123.456.789-09", "", "",
       "<dest><CPF>12345678909</CPF>"
       "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"
       "<indIEDest>9</indIEDest></dest>"},
      {"estrangeiro", "", "AB123456", "",
       "<dest><idEstrangeiro>AB123456</idEstrangeiro>"
       "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"
       "<indIEDest>9</indIEDest></dest>"},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFCeSimplesNacional();
    nota.Dest.CNPJCPF = c.CNPJCPF;
    nota.Dest.idEstrangeiro = c.idEstrangeiro;
    // inNaoContribuinte is written as indIEDest 9 in every case, and no case may raise an alert.
    nota.Dest.indIEDest = inNaoContribuinte;
    TNFeW w(nota);
    const std::string xml = Gerar(w);
    EXPECT_EQ(Elemento(xml, "dest"), c.Esperado) << c.Nome;
    EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << c.Nome << "\n" << Alertas(w);
  }
}

// A UF of "EX" forces a dest group even though no document is given.
TEST_F(NFeW, NFCeComUFExteriorTemDestMesmoSemDocumento) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Dest.EnderDest.UF = "EX";
  TNFeW w(nota);
  EXPECT_NE(Elemento(Gerar(w), "dest"), "");
}

// In model 55, even a blank TDest yields a full dest with enderDest: missing text becomes empty
// tags, cMun becomes 0 and the CNPJ is zero-filled. Each gap is reported as an alert, and GerarXml
// returns false for this note.
TEST_F(NFeW, DestinatarioDoModelo55SempreTemEnderecoEAvisaOsVazios) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Dest = TDest();
  nota.Dest.EnderDest.cPais = 1058;
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  // Called after Gerar, on the same model, to read the result flag.
  EXPECT_FALSE(w.GerarXml());
  const std::string dest = Elemento(xml, "dest");
  EXPECT_EQ(dest,
            "<dest><CNPJ>00000000000000</CNPJ>"
            "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"
            "<enderDest><xLgr/><nro/><xBairro/><cMun>0</cMun><xMun/><UF/><cPais>1058</cPais>"
            "<xPais>BRASIL</xPais></enderDest><indIEDest>1</indIEDest></dest>");
  EXPECT_TRUE(TemAlerta(w,
                        "TAG:<dest><enderDest> ID:E06/xLgr(Logradouro) - Nenhum valor "
                        "informado."));
  EXPECT_TRUE(TemAlerta(w, "ID:E10/cMun(Código do Município) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta(w, "ID:E12/UF(Sigla da UF) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta(w, "ID:E02/CNPJ(CNPJ) - Conteúdo inválido."));
}

// Country 0 gets the same foreign municipality code 9999999, "EXTERIOR" and "EX" as Argentina
// (639), but its cPais element is omitted.
TEST_F(NFeW, EnderecoDoDestinatarioPeloPais) {
  struct Caso {
    const char *Nome;
    int cPais;
    std::string cMun, xMun, UF, cPaisXml;
  };
  const std::vector<Caso> casos = {
      {"Brasil", 1058, "3304557", "RIO DE JANEIRO", "RJ", "1058"},
      {"pais zero", 0, "9999999", "EXTERIOR", "EX", ""},
      {"Argentina", 639, "9999999", "EXTERIOR", "EX", "639"},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFeSTIPIInterestadual();
    nota.Dest.EnderDest.cPais = c.cPais;
    TNFeW w(nota);
    const std::string ender = Elemento(Gerar(w), "enderDest");
    EXPECT_EQ(Valor(ender, "cMun"), c.cMun) << c.Nome;
    EXPECT_EQ(Valor(ender, "xMun"), c.xMun) << c.Nome;
    EXPECT_EQ(Valor(ender, "UF"), c.UF) << c.Nome;
    EXPECT_EQ(Valor(ender, "cPais"), c.cPaisXml) << c.Nome;
  }
  // A foreign country makes the recipient's document its foreign id.
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Dest.EnderDest.cPais = 639;
  TNFeW w(nota);
  const std::string dest = Elemento(Gerar(w), "dest");
  // The document is written as an empty idEstrangeiro tag in place of CNPJ or CPF.
  EXPECT_EQ(dest.rfind("<dest><idEstrangeiro/><xNome>", 0), 0u) << dest;
}

// 1234 is a country code outside the table, so it must produce the E14 alert.
TEST_F(NFeW, PaisForaDaTabelaEhAvisado) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Dest.EnderDest.cPais = 1234;
  TNFeW w(nota);
  Gerar(w);
  EXPECT_TRUE(TemAlerta(w, "ID:E14/cPais(Código do País) - Conteúdo inválido."));
}

// "ISENTO" is kept as written, punctuation is stripped from a numeric IE, and an empty IE gives
// the empty tag <IE/>.
TEST_F(NFeW, InscricaoEstadualDoEmitente) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"ISENTO", "ISENTO"}, {"110.042.490.114", "110042490114"}, {"", ""}};
  for (const auto &[ie, esperado] : casos) {
    TNFe nota = notasteste::NFCeSimplesNacional();
    nota.Emit.IE = ie;
    TNFeW w(nota);
    const std::string emit = Elemento(Gerar(w), "emit");
    // An empty expected value is checked as the self-closing tag, not as an absent element.
    if (esperado.empty())
      EXPECT_NE(emit.find("<IE/>"), std::string::npos) << ie;
    else
      EXPECT_NE(emit.find("<IE>" + esperado + "</IE>"), std::string::npos) << ie;
  }
}

// The issuer's cPais is written as 1058 whatever the model holds, the fixture's SP address is
// kept, and no alert is raised.
TEST_F(NFeW, EmitenteSempreNoBrasil) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Emit.EnderEmit.cPais = 639;
  TNFeW w(nota);
  const std::string ender = Elemento(Gerar(w), "enderEmit");
  EXPECT_EQ(Valor(ender, "cPais"), "1058");
  EXPECT_EQ(Valor(ender, "cMun"), "3550308");
  EXPECT_EQ(Valor(ender, "UF"), "SP");
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
}

// CNAE is omitted until IM is set. After that, the order is IM, CNAE, CRT.
TEST_F(NFeW, CNAESoComInscricaoMunicipal) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Emit.CNAE = "4711302";
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "CNAE"), "");
  nota.Emit.IM = "12345678";
  EXPECT_NE(Gerar(w).find("<IM>12345678</IM><CNAE>4711302</CNAE><CRT>1</CRT>"), std::string::npos);
}

// Out-of-range cUF and cMunFG and an empty natOp are written as given and reported as alerts.
// Nothing may throw, and the document still closes with </NFe>.
TEST_F(NFeW, CodigosInvalidosDaIdentificacaoSaoAvisadosNuncaLancados) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Ide.cUF = 99;
  nota.Ide.cMunFG = 3550309;
  nota.Ide.natOp = "";
  TNFeW w(nota);
  bool limpo = true;
  // limpo starts true so that only a real false result from GerarXml can satisfy the check below.
  ASSERT_NO_THROW(limpo = w.GerarXml());
  EXPECT_FALSE(limpo);
  const std::string xml = w.Gerador.ArquivoFormatoXML;
  EXPECT_NE(xml.find("<cUF>99</cUF>"), std::string::npos);
  EXPECT_NE(xml.find("<natOp/>"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 6), "</NFe>");
  EXPECT_TRUE(TemAlerta(
      w, "TAG:<ide> ID:B02/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta(w, "TAG:<ide> ID:B12/cMunFG(Código do Município FG) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta(w,
                        "TAG:<ide> ID:B04/natOp(Descrição da Natureza da Operação) - Nenhum "
                        "valor informado."));
}

// One reference of each kind. The CNPJ loses its punctuation, an 11-digit CNPJCPF is written as
// CPF, and mod is padded to two digits. nECF is padded to three digits and nCOO to six, so "1"
// becomes 001 and "4567" becomes 004567. The whole note must also validate against the schema.
TEST_F(NFeW, DocumentosReferenciados) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  auto &r1 = nota.Ide.NFref.New();
  r1.refNFe = "35261211222333000181650010000005019405961213";
  auto &r2 = nota.Ide.NFref.New();
  r2.RefNF.cUF = 35;
  r2.RefNF.AAMM = "2611";
  r2.RefNF.CNPJ = "11.222.333/0001-81";
  r2.RefNF.modelo = 1;
  r2.RefNF.serie = 1;
  r2.RefNF.nNF = 123;
  auto &r3 = nota.Ide.NFref.New();
  r3.RefNFP.cUF = 35;
  r3.RefNFP.AAMM = "2611";
  r3.RefNFP.CNPJCPF = "12345678909";
  r3.RefNFP.IE = "ISENTO";
  r3.RefNFP.modelo = "4";
  r3.RefNFP.serie = 0;
  r3.RefNFP.nNF = 77;
  auto &r4 = nota.Ide.NFref.New();
  r4.RefECF.modelo = ECFModRef2D;
  r4.RefECF.nECF = "1";
  r4.RefECF.nCOO = "4567";
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  const std::string ide = Elemento(xml, "ide");
  EXPECT_NE(ide.find("<verProc>Comunicador 1.0</verProc>"
                     "<NFref><refNFe>35261211222333000181650010000005019405961213</refNFe></NFref>"
                     "<NFref><refNF><cUF>35</cUF><AAMM>2611</AAMM><CNPJ>11222333000181</CNPJ>"
                     "<mod>01</mod><serie>1</serie><nNF>123</nNF></refNF></NFref>"
                     "<NFref><refNFP><cUF>35</cUF><AAMM>2611</AAMM><CPF>12345678909</CPF>"
                     "<IE>ISENTO</IE><mod>04</mod><serie>0</serie><nNF>77</nNF></refNFP></NFref>"
                     "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>004567</nCOO></refECF>"
                     "</NFref></ide>"),
            std::string::npos)
      << ide;
  // An empty string means libxml2 reported no error.
  EXPECT_EQ(ValidarNFe(xml), "");
}

// Each bad field produces its own alert: the key's last digit, month 13 in AAMM, and model 3.
TEST_F(NFeW, DocumentosReferenciadosInvalidos) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  auto &r = nota.Ide.NFref.New();
  r.refNFe = "35261211222333000181650010000005019405961214";  // wrong check digit
  r.RefNF.cUF = 35;
  r.RefNF.AAMM = "2613";
  r.RefNF.CNPJ = "11222333000181";
  r.RefNF.modelo = 3;
  r.RefNF.nNF = 1;
  TNFeW w(nota);
  Gerar(w);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:B13/refNFe(Chave de acesso das NF-e referenciadas) - Conteúdo "
                        "inválido."));
  EXPECT_TRUE(TemAlerta(w, "ID:B16/AAMM(Ano e Mês) - Periodo inválido."));
  EXPECT_TRUE(TemAlerta(w,
                        "ID:B18/mod(Modelo do Documento Fiscal) - Modelo de documento "
                        "inválido."));
}

// Exceeding the maximum occurrences only raises an alert. The element counts show that no
// occurrence is dropped.
TEST_F(NFeW, LimitesDeOcorrenciasAvisamSemCortar) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  for (int i = 0; i < 11; ++i) nota.autXML.New().CNPJCPF = "12345678909";
  for (int i = 0; i < 501; ++i)
    nota.Ide.NFref.New().refNFe = "35261211222333000181650010000005019405961213";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(Elementos(xml, "autXML").size(), 12u);
  EXPECT_EQ(Elementos(xml, "NFref").size(), 501u);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:G50/autXML(Autorizados para download do XML do DF-e) - Número de "
                        "ocorrências maior que o máximo permitido - Máximo 10."));
  EXPECT_TRUE(TemAlerta(w,
                        "ID:B12a/NFref(Quantidade de Documento Fiscal) - Número de "
                        "ocorrências maior que o máximo permitido - Máximo 500."));
}

// A 3-character document is written as CPF without zero-filling and raises F02a. The Entrega IE is
// stripped of punctuation just like the issuer's.
TEST_F(NFeW, RetiradaEEntrega) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Retirada.CNPJCPF = "123";  // not zero-filled
  nota.Retirada.xLgr = "RUA DO DEPOSITO";
  nota.Retirada.nro = "10";
  nota.Retirada.xBairro = "BRAS";
  nota.Retirada.cMun = 3550308;
  nota.Retirada.xMun = "SAO PAULO";
  nota.Retirada.UF = "SP";
  nota.Retirada.IE = "ISENTO";
  nota.Entrega.IE = "110.042.490.114";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(Elemento(xml, "retirada"),
            "<retirada><CPF>123</CPF><xLgr>RUA DO DEPOSITO</xLgr><nro>10</nro>"
            "<xBairro>BRAS</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
            "<IE>ISENTO</IE></retirada>");
  EXPECT_TRUE(TemAlerta(w, "ID:F02a/CPF(CPF) - Conteúdo inválido."));
  const std::string entrega = Elemento(xml, "entrega");
  EXPECT_NE(entrega.find("<IE>110042490114</IE></entrega>"), std::string::npos) << entrega;
  // retirada comes before entrega, both after dest.
  EXPECT_LT(xml.find("</dest>"), xml.find("<retirada>"));
  EXPECT_LT(xml.find("</retirada>"), xml.find("<entrega>"));
}

// A foreign issuer country turns the pickup address into the exterior form, even though the model
// holds 3550308 and SP.
TEST_F(NFeW, RetiradaNormalizadaPeloPaisDoEmitente) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Retirada.xLgr = "RUA X";
  nota.Retirada.cMun = 3550308;
  nota.Retirada.xMun = "SAO PAULO";
  nota.Retirada.UF = "SP";
  nota.Emit.EnderEmit.cPais = 639;
  TNFeW w(nota);
  const std::string retirada = Elemento(Gerar(w), "retirada");
  EXPECT_EQ(Valor(retirada, "cMun"), "9999999");
  EXPECT_EQ(Valor(retirada, "UF"), "EX");
}

// With NormatizarMunicipios on, the two lookups fill the gaps. A zero cMun is taken from the name
// and UF (RIO DE JANEIRO/RJ gives 3304557), and an empty xMun is taken from the code.
TEST_F(NFeW, NormalizacaoDeMunicipiosPelasConsultas) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Dest.EnderDest.cMun = 0;
  nota.Emit.EnderEmit.xMun = "";
  TNFeW w(nota);
  w.Opcoes.NormatizarMunicipios = true;
  w.Opcoes.CodigoDoMunicipio = [](std::string_view xMun, std::string_view UF) {
    return xMun == "RIO DE JANEIRO" && UF == "RJ" ? 3304557 : 0;
  };
  w.Opcoes.NomeDoMunicipio = [](int cMun) { return cMun == 3550308 ? "SAO PAULO" : ""; };
  const std::string xml = Gerar(w);
  EXPECT_EQ(Valor(Elemento(xml, "enderDest"), "cMun"), "3304557");
  EXPECT_EQ(Valor(Elemento(xml, "enderEmit"), "xMun"), "SAO PAULO");
  // The model itself is not changed.
  EXPECT_EQ(nota.Dest.EnderDest.cMun, 0);
}

// Layout 3.10 writes indPag in ide and omits indIntermed and infRespTec. It writes one pag per
// payment with no vTroco, puts qrCode in CDATA without urlChave, and gives percentages four
// decimals.
TEST_F(NFeW, Layout310) {
  TNFe nota = notasteste::NFCeCartaoComTroco();
  nota.infNFe.SetVersao(3.10);
  nota.Ide.indPag = ipVista;
  nota.infNFeSupl.qrCode = "https://nfce.exemplo/qr?chNFe=1&nVersao=100";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(xml.find("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"3.10\""),
            0u);
  EXPECT_NE(xml.find("<natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag><mod>65</mod>"),
            std::string::npos);
  EXPECT_EQ(Elemento(xml, "indIntermed"), "");
  EXPECT_EQ(Elemento(xml, "infRespTec"), "");
  // Each payment is a pag of its own, without indPag, and there is no change.
  EXPECT_NE(xml.find("<pag><tPag>01</tPag><vPag>30.00</vPag></pag><pag><tPag>03</tPag>"),
            std::string::npos);
  EXPECT_EQ(Elemento(xml, "vTroco"), "");
  EXPECT_NE(xml.find("<qrCode><![CDATA[https://nfce.exemplo/qr?chNFe=1&nVersao=100]]></qrCode>"),
            std::string::npos);
  EXPECT_EQ(Elemento(xml, "urlChave"), "");
  // Percentages keep four decimals from 3.10 on.
  EXPECT_NE(xml.find("<pICMS>18.0000</pICMS>"), std::string::npos);
}

// Layout 2.00 writes the separate dEmi, dSaiEnt and hSaiEnt fields. It omits indIEDest while the
// model keeps inContribuinte, writes no pag group, and gives percentages two decimals, e.g. 12.00.
TEST_F(NFeW, Layout200EscreveOsCamposAntigos) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.infNFe.SetVersao(2.00);
  nota.Ide.hSaiEnt = EncodeTime(15, 5, 9);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("<dEmi>2026-12-10</dEmi><dSaiEnt>2026-12-10</dSaiEnt>"
                     "<hSaiEnt>15:05:09</hSaiEnt><tpNF>1</tpNF><cMunFG>3550308</cMunFG>"),
            std::string::npos);
  EXPECT_EQ(Elemento(xml, "indIEDest"), "");
  EXPECT_EQ(nota.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(Elemento(xml, "pag"), "");
  EXPECT_NE(xml.find("<pICMS>12.00</pICMS>"), std::string::npos);
}

}  // namespace
