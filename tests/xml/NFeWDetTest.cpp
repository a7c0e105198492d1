// The writer's items: products and their special groups.

#include <gtest/gtest.h>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"

using namespace nfewteste;

namespace {

using NFeWDet = TTesteEscritor;

// A drawback act of this year with its check digit.
std::string DrawbackValido() {
  // The eight-digit base gets the check digit from DigitoModulo11 appended, so every call returns
  // the same valid act number. Both the import and the export item use it, and one table case
  // breaks only its last digit.
  const std::string base = "26000123";
  return base + std::to_string(DigitoModulo11(base));
}

// A blank or whitespace-only barcode is written as "SEM GTIN" without any alert. The checks on
// prod show the writer is expected to store that text back into the note it was built on.
TEST_F(NFeWDet, ItemSemCodigoDeBarrasFicaSemGTINTambemNoModelo) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  auto &prod = nota.Det[3].Prod;  // the bag, without barcode
  // Two spaces count as no barcode, just like the empty cEANTrib on the next line.
  prod.cEAN = "  ";
  prod.cEANTrib = "";
  TNFeW w(nota);
  // Elementos returns the det elements in document order, so index 3 is the fourth item.
  const std::string det = Elementos(Gerar(w), "det")[3];
  EXPECT_NE(det.find("<cEAN>SEM GTIN</cEAN>"), std::string::npos);
  EXPECT_NE(det.find("<cEANTrib>SEM GTIN</cEANTrib>"), std::string::npos);
  EXPECT_EQ(prod.cEAN, "SEM GTIN");
  EXPECT_EQ(prod.cEANTrib, "SEM GTIN");
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
}

TEST_F(NFeWDet, CodigoDeBarrasComDigitoErradoAvisaComAMensagemDaVerificacao) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  nota.Det[0].Prod.cEAN = "7891000100104";
  TNFeW w(nota);
  Gerar(w);
  // ConferirGTIN gives the checker's message for this code, and the alert must carry that text
  // verbatim after the field prefix. The ASSERT makes sure the chosen code really fails the check
  // before that is relied on.
  const std::string msg = ConferirGTIN("7891000100104");
  ASSERT_FALSE(msg.empty());
  EXPECT_TRUE(TemAlerta(w, "ID:I03/cEAN(Código de Barra do Item) - " + msg));
  // cEANTrib still holds the right code: only cEAN is reported.
  EXPECT_EQ(w.Gerador.ListaDeAlertas.size(), 1u) << Alertas(w);
}

// In an NFC-e in homologation, only the first item's xProd is replaced by the fixed text; later
// items keep theirs. Production, or model 55, leaves the first one alone too.
TEST_F(NFeWDet, DescricaoDeTesteSoNoPrimeiroItemDaNFCeEmHomologacao) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  TNFeW w(nota);
  auto dets = Elementos(Gerar(w), "det");
  EXPECT_EQ(Valor(dets[0], "xProd"),
            "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  EXPECT_EQ(Valor(dets[1], "xProd"), "LEITE UHT INTEGRAL 1L");

  // The same writer w is generated again after the note changes, so the environment is read at
  // generation time, not at construction.
  nota.Ide.tpAmb = taProducao;
  dets = Elementos(Gerar(w), "det");
  EXPECT_EQ(Valor(dets[0], "xProd"), "CAFE TORRADO E MOIDO 500G");

  // The model-55 test note writes its first description as given.
  TNFe nfe = notasteste::NFeSTIPIInterestadual();
  TNFeW w55(nfe);
  EXPECT_EQ(Valor(Elementos(Gerar(w55), "det")[0], "xProd"), "TINTA ACRILICA FOSCA 18L");
}

TEST_F(NFeWDet, NCMDeDoisOuOitoDigitos) {
  // Two or eight digits are accepted; seven digits and the empty string each give the I05
  // "Conteúdo inválido" alert.
  const std::vector<std::pair<std::string, bool>> casos = {
      {"00", true}, {"22021000", true}, {"2202100", false}, {"", false}};
  for (const auto &[ncm, valido] : casos) {
    TNFe nota = notasteste::NFCeRegimeNormal();
    nota.Det[0].Prod.NCM = ncm;
    TNFeW w(nota);
    const std::string det = Elementos(Gerar(w), "det")[0];
    EXPECT_EQ(TemAlerta(w, "ID:I05/NCM(Código NCM) - Conteúdo inválido."), !valido) << ncm;
    // For the empty NCM only the alert is checked; how an empty element is written is not
    // asserted.
    if (!ncm.empty()) {
      EXPECT_NE(det.find("<NCM>" + ncm + "</NCM>"), std::string::npos) << ncm;
    }
  }
}

TEST_F(NFeWDet, CESTEscalaEFabricante) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  // The dotted CEST "03.021.00" comes out as "0302100". The expected string fixes the order NCM,
  // CEST, indEscala, CNPJFab, cBenef, CFOP.
  nota.Det[2].Prod.CEST = "03.021.00";
  nota.Det[2].Prod.indEscala = ieNaoRelevante;
  nota.Det[2].Prod.CNPJFab = "19131243000197";
  nota.Det[2].Prod.cBenef = "SP123456";
  // indEscala and CNPJFab depend on CEST: on this item, which has no CEST, all three elements must
  // be absent.
  nota.Det[1].Prod.indEscala = ieRelevante;  // no CEST: not written
  nota.Det[1].Prod.CNPJFab = "19131243000197";
  TNFeW w(nota);
  const auto dets = Elementos(Gerar(w), "det");
  EXPECT_NE(dets[2].find("<NCM>22030000</NCM><CEST>0302100</CEST><indEscala>N</indEscala>"
                         "<CNPJFab>19131243000197</CNPJFab><cBenef>SP123456</cBenef><CFOP>"),
            std::string::npos)
      << dets[2];
  EXPECT_EQ(Elemento(dets[1], "CEST"), "");
  EXPECT_EQ(Elemento(dets[1], "indEscala"), "");
  EXPECT_EQ(Elemento(dets[1], "CNPJFab"), "");
}

TEST_F(NFeWDet, QuantidadesEValores) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  auto &p = nota.Det[0].Prod;
  // qCom 1.5 is written with four decimals (1.5000), vUnCom 10.1 with ten (10.1000000000) and
  // vProd with two. A zero vDesc is omitted, while a vOutro of 0.01 is still written.
  p.qCom = *Currency::Parse("1.5");
  p.vUnCom = 10.1;
  p.vProd = *Currency::Parse("15.15");
  p.vDesc = 0;
  p.vOutro = *Currency::Parse("0.01");
  TNFeW w(nota);
  const std::string det = Elementos(Gerar(w), "det")[0];
  EXPECT_NE(det.find("<qCom>1.5000</qCom><vUnCom>10.1000000000</vUnCom><vProd>15.15</vProd>"),
            std::string::npos)
      << det;
  EXPECT_EQ(Elemento(det, "vDesc"), "");
  EXPECT_EQ(Elemento(det, "vOutro"), "<vOutro>0.01</vOutro>");
}

TEST_F(NFeWDet, DevolucaoSoComPercentual) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  // impostoDevol is written only for an item with pDevol, so item 0 gets none. The expected text
  // places it between </imposto> and infAdProd, with pDevol 50 as 50.00 and vIPIDevol inside an
  // IPI subgroup.
  nota.Det[1].pDevol = 50;
  nota.Det[1].vIPIDevol = *Currency::Parse("3.10");
  nota.Det[1].infAdProd = "Devolucao parcial";
  TNFeW w(nota);
  const auto dets = Elementos(Gerar(w), "det");
  EXPECT_EQ(Elemento(dets[0], "impostoDevol"), "");
  EXPECT_NE(dets[1].find("</imposto><impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>3.10"
                         "</vIPIDevol></IPI></impostoDevol><infAdProd>Devolucao parcial"
                         "</infAdProd></det>"),
            std::string::npos)
      << dets[1];
}

TEST_F(NFeWDet, MaisDe990ItensAvisaMasEscreveTodos) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  // Copies of item 0 are added until there are 991 items, one more than the 990 allowed.
  while (nota.Det.Count() < 991) {
    auto &novo = nota.Det.New();
    novo.Assign(nota.Det[0]);
    // New() has already grown the list, so Count() is the new item's 1-based number; the last copy
    // gets nItem 991.
    novo.Prod.nItem = nota.Det.Count();
  }
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(Elementos(xml, "det").size(), 991u);
  EXPECT_NE(xml.find("<det nItem=\"991\">"), std::string::npos);
  // Going over the limit only warns: all 991 det elements are still written.
  EXPECT_TRUE(TemAlerta(w,
                        "ID:H02/nItem(Numero do item) - Número de ocorrências maior que o "
                        "máximo permitido - Máximo 990."));
}

TEST_F(NFeWDet, NumeroDoItemComoDadoSemRenumerar) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  // nItem is written as stored, so the second item appears as number 7 with no renumbering by
  // position.
  nota.Det[1].Prod.nItem = 7;
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("<det nItem=\"7\"><prod><cProd>1002</cProd>"), std::string::npos);
}

// Every special group of the product, one item each (the layout allows one
// of vehicle, medicine, weapon, fuel or RECOPI per item), in a note the
// official schema accepts.
TNFe NotaComGruposEspeciais() {
  // Each special item below copies item 1 of this two-item note, takes the next nItem from Count()
  // and has its ICMSUFDest cleared. After seven additions the note holds nine items: items 2 to 8
  // are import, export, vehicle, medicine, weapon, fuel and RECOPI, which is how the tests index
  // them.
  TNFe nota = notasteste::NFeSTIPIInterestadual();

  auto &imp = nota.Det.New();
  imp.Assign(nota.Det[1]);
  imp.Imposto.ICMSUFDest = TICMSUFDest();
  imp.Prod.nItem = nota.Det.Count();
  // An import CFOP brings the II group (see ImpostoDeImportacao); its base and value are set at
  // the end of this block.
  imp.Prod.CFOP = "3102";
  imp.Prod.NVE.New().NVE = "AA0001";
  auto &di = imp.Prod.DI.New();
  di.nDi = "2612345678";
  // Dates are written as yyyy-mm-dd, so the expected DI text shows dDI 2026-11-20.
  di.dDi = EncodeDate(2026, 11, 20);
  di.xLocDesemb = "PORTO DE SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2026, 11, 25);
  // tvMaritima and tiContaPropria are both expected as 1 in the DI text.
  di.tpViaTransp = tvMaritima;
  di.vAFRMM = *Currency::Parse("12.34");
  di.tpIntermedio = tiContaPropria;
  di.cExportador = "EXP-001";
  auto &adi = di.adi.New();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB-01";
  // The drawback number must carry a correct check digit, or the writer raises the I29a alert the
  // table test provokes.
  adi.nDraw = DrawbackValido();
  imp.Imposto.II.vBc = 100;
  imp.Imposto.II.vII = 10;

  auto &exp = nota.Det.New();
  exp.Assign(nota.Det[1]);
  exp.Imposto.ICMSUFDest = TICMSUFDest();
  exp.Prod.nItem = nota.Det.Count();
  auto &de = exp.Prod.detExport.New();
  de.nDraw = DrawbackValido();
  de.nRE = "261234567001";
  // A 44-digit access key; the table test replaces it with "123" and expects two alerts.
  de.chNFe = "35261211222333000181550010000015201405961231";
  de.qExport = 5;

  auto &veic = nota.Det.New();
  veic.Assign(nota.Det[1]);
  veic.Imposto.ICMSUFDest = TICMSUFDest();
  veic.Prod.nItem = nota.Det.Count();
  // The vehicle group is checked only by schema validation; no expected text pins its elements.
  TveicProd &v = veic.Prod.veicProd;
  v.tpOP = toVendaConcessionaria;
  v.chassi = "9BWZZZ377VT004251";
  v.cCor = "1";
  v.xCor = "BRANCO";
  v.pot = "110";
  v.Cilin = "1600";
  v.pesoL = "1100";
  v.pesoB = "1200";
  v.nSerie = "123456789";
  v.tpComb = "16";
  v.nMotor = "MTR123456";
  v.CMT = "1500";
  v.dist = "2500";
  v.anoMod = 2027;
  v.anoFab = 2026;
  v.tpPint = "S";
  v.tpVeic = 6;
  v.espVeic = 1;
  v.VIN = "N";
  v.condVeic = cvAcabado;
  v.cMod = "123456";
  v.cCorDENATRAN = "16";
  v.lota = 5;
  v.tpRest = 0;

  auto &med = nota.Det.New();
  med.Assign(nota.Det[1]);
  med.Imposto.ICMSUFDest = TICMSUFDest();
  med.Prod.nItem = nota.Det.Count();
  auto &m = med.Prod.med.New();
  m.cProdANVISA = "1234567890123";
  m.vPMC = *Currency::Parse("45.90");
  // rastro is expected before med in the output, and qLote 5 is written with three decimals as
  // 5.000.
  auto &lote = med.Prod.rastro.New();
  lote.nLote = "L2026-11";
  lote.qLote = 5;
  lote.dFab = EncodeDate(2026, 11, 1);
  lote.dVal = EncodeDate(2028, 11, 1);

  auto &arma = nota.Det.New();
  arma.Assign(nota.Det[1]);
  arma.Imposto.ICMSUFDest = TICMSUFDest();
  arma.Prod.nItem = nota.Det.Count();
  auto &a = arma.Prod.arma.New();
  a.tpArma = taUsoPermitido;
  a.nSerie = "SER123";
  a.nCano = "CAN456";
  a.descr = "CARABINA DE PRESSAO 5,5MM";

  auto &comb = nota.Det.New();
  comb.Assign(nota.Det[1]);
  comb.Imposto.ICMSUFDest = TICMSUFDest();
  comb.Prod.nItem = nota.Det.Count();
  TComb &c = comb.Prod.comb;
  c.cProdANP = 210203001;
  c.descANP = "GLP";
  // At 100, pGLP is expected with two decimals (100.00), while pGNn and pGNi use four. The table
  // test shows any other pGLP value gets four.
  c.pGLP = 100;
  c.pGNn = 0;
  c.pGNi = 0;
  c.vPart = *Currency::Parse("8.50");
  c.CODIF = "123456";
  c.qTemp = *Currency::Parse("13.5");
  c.UFcons = "RJ";
  c.CIDE.qBCProd = 13;
  c.CIDE.vAliqProd = *Currency::Parse("0.1");
  c.CIDE.vCIDE = *Currency::Parse("1.30");
  // The encerrante readings use three decimals: 1000.5 becomes 1000.500 and 1014 becomes 1014.000.
  c.encerrante.nBico = 1;
  c.encerrante.nTanque = 2;
  c.encerrante.vEncIni = *Currency::Parse("1000.5");
  c.encerrante.vEncFin = *Currency::Parse("1014");

  auto &recopi = nota.Det.New();
  recopi.Assign(nota.Det[1]);
  recopi.Imposto.ICMSUFDest = TICMSUFDest();
  recopi.Prod.nItem = nota.Det.Count();
  // A 20-digit RECOPI number with a checked last digit; changing that digit to 3 brings the L109
  // alert.
  recopi.Prod.nRECOPI = "20161234567890123492";

  // Totals are recomputed for the nine items, and the single payment is set to the new vNF so
  // payment and total agree. Cobr is then reset to an empty group and the signature filled in
  // before returning.
  notasteste::CalcularTotais(nota);
  nota.pag[0].vPag = nota.Total.ICMSTot.vNF;
  nota.Cobr = TCobr();
  notasteste::AssinaturaFicticia(nota);
  return nota;
}

TEST_F(NFeWDet, GruposEspeciaisValidamNoSchema) {
  TNFe nota = NotaComGruposEspeciais();
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  // The whole note must generate with no alert and pass ValidarNFe, whose empty result means no
  // schema error.
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  EXPECT_EQ(ValidarNFe(xml), "") << xml;

  const auto dets = Elementos(xml, "det");
  // Two base items plus seven added give nine; the ASSERT stops the indexing below on any other
  // count.
  ASSERT_EQ(dets.size(), 9u);
  EXPECT_NE(dets[2].find("<NVE>AA0001</NVE>"), std::string::npos);
  // The element names nDI and nSeqAdic differ from the fields nDi and nSeqAdi they come from.
  EXPECT_NE(dets[2].find("<DI><nDI>2612345678</nDI><dDI>2026-11-20</dDI>"
                         "<xLocDesemb>PORTO DE SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
                         "<dDesemb>2026-11-25</dDesemb><tpViaTransp>1</tpViaTransp>"
                         "<vAFRMM>12.34</vAFRMM><tpIntermedio>1</tpIntermedio>"
                         "<cExportador>EXP-001</cExportador><adi><nAdicao>1</nAdicao>"
                         "<nSeqAdic>1</nSeqAdic><cFabricante>FAB-01</cFabricante><nDraw>" +
                         DrawbackValido() + "</nDraw></adi></DI>"),
            std::string::npos)
      << dets[2];
  // II is written with vDespAdu and vIOF as 0.00, although only vBc and vII were set.
  EXPECT_NE(dets[2].find("<II><vBC>100.00</vBC><vDespAdu>0.00</vDespAdu><vII>10.00</vII>"
                         "<vIOF>0.00</vIOF></II>"),
            std::string::npos);
  // The export details open an exportInd subgroup whose first element is nRE.
  EXPECT_NE(dets[3].find("<exportInd><nRE>261234567001</nRE>"), std::string::npos);
  EXPECT_NE(dets[5].find("<rastro><nLote>L2026-11</nLote><qLote>5.000</qLote>"
                         "<dFab>2026-11-01</dFab><dVal>2028-11-01</dVal></rastro>"
                         "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>45.90</vPMC></med>"),
            std::string::npos)
      << dets[5];
  EXPECT_NE(dets[7].find("<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP>"
                         "<pGLP>100.00</pGLP><pGNn>0.0000</pGNn><pGNi>0.0000</pGNi>"
                         "<vPart>8.50</vPart><CODIF>123456</CODIF><qTemp>13.5000</qTemp>"
                         "<UFCons>RJ</UFCons><CIDE><qBCProd>13.0000</qBCProd>"
                         "<vAliqProd>0.1000</vAliqProd><vCIDE>1.30</vCIDE></CIDE>"
                         "<encerrante><nBico>1</nBico><nTanque>2</nTanque>"
                         "<vEncIni>1000.500</vEncIni><vEncFin>1014.000</vEncFin></encerrante>"
                         "</comb>"),
            std::string::npos)
      << dets[7];
  EXPECT_NE(dets[8].find("<nRECOPI>20161234567890123492</nRECOPI></prod>"), std::string::npos);
}

TEST_F(NFeWDet, VerificacoesDosGruposEspeciais) {
  // Each case edits a fresh special-groups note through Alterar and names the single alert it
  // expects.
  struct Caso {
    const char *Nome;
    std::function<void(TNFe &)> Alterar;
    std::string Alerta;  // the one alert expected ("" for none)
    // Default number of alerts; the access-key case raises it to 2.
    std::size_t Alertas = 1;
  };
  const std::vector<Caso> casos = {
      {"NVE fora do formato", [](TNFe &n) { n.Det[2].Prod.NVE[0].NVE = "A00001"; },
       "ID:I05a/NVE(Nomenclatura de Valor Aduaneiro e Estatístico) - Conteúdo inválido."},
      {"drawback com digito errado",
       [](TNFe &n) {
         std::string d = DrawbackValido();
         // Raises the last digit by one, wrapping '9' to '0', so the check digit is always wrong
         // whatever DrawbackValido returns.
         d.back() = d.back() == '9' ? '0' : static_cast<char>(d.back() + 1);
         n.Det[2].Prod.DI[0].adi[0].nDraw = d;
       },
       "ID:I29a/nDraw(Número do ato concessório de Drawback) - Conteúdo inválido."},
      {"drawback antigo",
       [](TNFe &n) {
         // The check digit is right here, so the I51 alert must come from the rest of the number,
         // not from the digit.
         const std::string base = "20000123";
         n.Det[3].Prod.detExport[0].nDraw = base + std::to_string(DigitoModulo11(base));
       },
       "ID:I51/nDraw(Número do ato concessório de Drawback) - Conteúdo inválido."},
      {"registro de exportacao", [](TNFe &n) { n.Det[3].Prod.detExport[0].nRE = "261234567000"; },
       "ID:I53/nRE(Registro de Exportação) - Conteúdo inválido."},
      {"chave exportada", [](TNFe &n) { n.Det[3].Prod.detExport[0].chNFe = "123"; },
       "ID:I54/chNFe(Chave de Acesso da NF-e recebida para exportação) - Conteúdo inválido.",
       2},  // and its length
      {"UF de desembaraco", [](TNFe &n) { n.Det[2].Prod.DI[0].UFDesemb = "XX"; },
       "ID:I22/UFDesemb(UF onde ocorreu o desembaraço aduaneiro) - Conteúdo inválido."},
      {"ANVISA de seis caracteres", [](TNFe &n) { n.Det[5].Prod.med[0].cProdANVISA = "123456"; },
       "ID:K01a/cProdANVISA(Código de Produto da ANVISA) - Valor inválido.."},
      {"dois medicamentos", [](TNFe &n) { n.Det[5].Prod.med.New().Assign(n.Det[5].Prod.med[0]); },
       "ID:K01/med(Detalhamento de Medicamentos) - Número de ocorrências maior que o máximo "
       "permitido - Máximo 1."},
      {"RECOPI com digito errado", [](TNFe &n) { n.Det[8].Prod.nRECOPI = "20161234567890123493"; },
       "ID:L109/nRECOPI(Número do RECOPI) - Conteúdo inválido."},
      {"UF de consumo", [](TNFe &n) { n.Det[7].Prod.comb.UFcons = "ZZ"; },
       "ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido."},
      {"GLP nao integral", [](TNFe &n) { n.Det[7].Prod.comb.pGLP = 0; }, ""},
  };
  // Each case starts from a fresh note, so changes never carry over from one case to the next.
  for (const auto &c : casos) {
    TNFe nota = NotaComGruposEspeciais();
    c.Alterar(nota);
    TNFeW w(nota);
    const std::string xml = Gerar(w);
    // An empty Alerta means the change must produce no alert at all, as with pGLP at 0.
    if (c.Alerta.empty()) {
      EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << c.Nome << "\n" << Alertas(w);
    } else {
      EXPECT_TRUE(TemAlerta(w, c.Alerta)) << c.Nome << "\n" << Alertas(w);
      EXPECT_EQ(w.Gerador.ListaDeAlertas.size(), c.Alertas) << c.Nome << "\n" << Alertas(w);
    }
  }
  // pGLP no longer 100: a required four-decimal value.
  TNFe nota = NotaComGruposEspeciais();
  // Away from 100, pGLP is written with four decimals: 40 becomes 40.0000.
  nota.Det[7].Prod.comb.pGLP = 40;
  TNFeW w(nota);
  EXPECT_NE(Gerar(w).find("<pGLP>40.0000</pGLP>"), std::string::npos);
}

TEST_F(NFeWDet, ANVISAIsentoEhAceito) {
  TNFe nota = NotaComGruposEspeciais();
  // "ISENTO" in place of the 13-character code is accepted together with xMotivoIsencao, which
  // follows it directly, and the note still passes the schema.
  nota.Det[5].Prod.med[0].cProdANVISA = "ISENTO";
  nota.Det[5].Prod.med[0].xMotivoIsencao = "RDC 238/2018";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  EXPECT_NE(xml.find("<cProdANVISA>ISENTO</cProdANVISA><xMotivoIsencao>RDC 238/2018"
                     "</xMotivoIsencao>"),
            std::string::npos);
  EXPECT_EQ(ValidarNFe(xml), "");
}

}  // namespace
