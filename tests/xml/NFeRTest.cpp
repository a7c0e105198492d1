// TNFeR: every group of the layout into the model, the reading rules that are
// not plain copies, tolerance and failures.
#include <gtest/gtest.h>

#include <functional>

#include "NFeRNotaCompleta.h"
#include "nfe/xml/NFeR.h"

namespace {

using nfer_teste::kNotaCompleta;

// Feeds NF-e XML text through TNFeR into a TNFe model and checks the result field by field with
// GoogleTest. The builders Nota, Item and ComTotal wrap fragments into a minimal note that has an
// Id and a version, so each test writes only the groups it exercises. Lida reads into a fresh
// model; Ler reads into a model the caller owns, which lets tests see what a read keeps, replaces
// or leaves untouched. One parameterized suite reads a full sample note in four text layouts and
// checks every group with a single shared checker. The other tests cover reading rules that are
// not plain copies, item numbering, fields that depend on the version, tolerance of unknown codes,
// and which exception each failure raises; M parses decimal literals into Currency so money
// compares exactly instead of as doubles.
Currency M(const char *texto) {
  return *Currency::Parse(texto);
}

// Reading takes two steps: the text goes to the reader's Leitor first, then LerXml parses it into
// the model. EXPECT_TRUE records a false result without stopping the test, so later checks still
// run. Exceptions from LerXml are not caught here and reach the caller, which the failure tests
// rely on.
void Ler(TNFe &nota, std::string xml) {
  // The reader writes into nota itself, not into a copy. IdGuardadoAntesDaFalhaDeVersao checks the
  // same object after a failed read.
  TNFeR r(nota);
  r.Leitor().SetArquivo(std::move(xml));
  EXPECT_TRUE(r.LerXml());
}

// A default-constructed TNFe means any group the XML lacks keeps its initial value. Tests that
// need earlier content in the model call Ler directly.
TNFe Lida(std::string xml) {
  TNFe nota;
  Ler(nota, std::move(xml));
  return nota;
}

// A minimal 4.00 note around `corpo` (groups of infNFe after ide) and
// `ide` (fields of ide).
std::string Nota(const std::string &corpo, const std::string &ide = "<tpNF>1</tpNF>",
                 const std::string &versao = "4.00") {
  // Every note gets the same nonempty Id, because SemIdOuSemVersao shows that a missing Id aborts
  // the read. versao picks the layout rules. For example, Nota("", "<cNF>1</cNF>") yields
  // <NFe><infNFe versao="4.00" Id="…"><ide><cNF>1</cNF></ide></infNFe></NFe>, and corpo lands
  // after ide.
  return "<NFe><infNFe versao=\"" + versao +
         "\" Id=\"NFe35240112345678000195650010000000011000000010\"><ide>" + ide + "</ide>" +
         corpo + "</infNFe></NFe>";
}

// nItem is written from n, so fixtures can number items out of order. The reader copies that
// attribute into Prod.nItem, as OrdemDoDocumentoENumeroDoAtributo checks.
std::string Item(const std::string &conteudo, int n = 1) {
  return "<det nItem=\"" + std::to_string(n) + "\">" + conteudo + "</det>";
}

// SemTotalNaoHaItens shows items are dropped when no total follows them, so item fixtures pass
// through here. An empty ICMSTot is enough.
std::string ComTotal(const std::string &itens) {
  return itens + "<total><ICMSTot/></total>";
}

// ---------------------------------------------------------------------------
// The complete note, in three layouts of its text

void VerificarNotaCompleta(const TNFe &n) {
  // This checker is shared by every layout of kNotaCompleta and by the double-read test. Any edit
  // to the sample note must be mirrored in these expectations.
  EXPECT_EQ(n.infNFe.ID, "NFe35240112345678000195550010000012341123456780");
  // Versao() returns the versao attribute as a number. 4.0 puts every check below under the 4.00
  // rules.
  EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.0);

  const TIde &ide = n.Ide;
  EXPECT_EQ(ide.cUF, 35);
  EXPECT_EQ(ide.cNF, 12345678);
  EXPECT_EQ(ide.natOp, "VENDA DE MERCADORIA");
  // ide.indPag stays ipNenhum in this 4.00 note, while each pag entry further down carries its own
  // indPag.
  EXPECT_EQ(ide.indPag, ipNenhum);
  EXPECT_EQ(ide.modelo, 55);
  EXPECT_EQ(ide.serie, 1);
  EXPECT_EQ(ide.nNF, 1234);
  EXPECT_DOUBLE_EQ(ide.dEmi, EncodeDateTime(2024, 1, 15, 10, 20, 30));
  EXPECT_DOUBLE_EQ(ide.dSaiEnt, EncodeDateTime(2024, 1, 16, 8, 0, 5));
  // The exit time is inside dSaiEnt here, so hSaiEnt stays 0. CamposPorVersao shows hSaiEnt is
  // read as its own field in 2.00 and left at 0 in 3.10.
  EXPECT_EQ(ide.hSaiEnt, 0);
  EXPECT_EQ(ide.tpNF, tnSaida);
  EXPECT_EQ(ide.idDest, doInterestadual);
  EXPECT_EQ(ide.cMunFG, 3550308);
  EXPECT_EQ(ide.tpImp, tiRetrato);
  EXPECT_EQ(ide.tpEmis, teNormal);
  EXPECT_EQ(ide.cDV, 0);
  EXPECT_EQ(ide.tpAmb, taHomologacao);
  EXPECT_EQ(ide.finNFe, fnDevolucao);
  EXPECT_EQ(ide.indFinal, cfConsumidorFinal);
  EXPECT_EQ(ide.indPres, pcInternet);
  EXPECT_EQ(ide.indIntermed, iiOperacaoComIntermediador);
  EXPECT_EQ(ide.procEmi, peAplicativoContribuinte);
  EXPECT_EQ(ide.verProc, "Comunicador 1.0");
  EXPECT_DOUBLE_EQ(ide.dhCont, EncodeDateTime(2024, 1, 15, 9, 0, 0));
  EXPECT_EQ(ide.xJust, "SEFAZ FORA DO AR POR MAIS DE QUINZE MINUTOS");
  // Each NFref entry fills only the sub-record its XML held; the others keep zero or empty. The
  // nNF checks on the unused sub-records show that no entry picks up another entry's data.
  ASSERT_EQ(ide.NFref.Count(), 5);
  EXPECT_EQ(ide.NFref[0].refNFe, "35231212345678000195550010000011111000011112");
  EXPECT_EQ(ide.NFref[0].RefNF.nNF, 0);
  EXPECT_EQ(ide.NFref[1].RefNF.cUF, 41);
  EXPECT_EQ(ide.NFref[1].RefNF.AAMM, "2312");
  EXPECT_EQ(ide.NFref[1].RefNF.CNPJ, "11222333000181");
  EXPECT_EQ(ide.NFref[1].RefNF.modelo, 1);
  EXPECT_EQ(ide.NFref[1].RefNF.serie, 2);
  EXPECT_EQ(ide.NFref[1].RefNF.nNF, 777);
  EXPECT_EQ(ide.NFref[1].RefNFP.nNF, 0);
  EXPECT_EQ(ide.NFref[1].RefECF.modelo, ECFModRefVazio);  // "01" is no ECF model
  EXPECT_EQ(ide.NFref[2].RefNFP.cUF, 31);
  EXPECT_EQ(ide.NFref[2].RefNFP.AAMM, "2311");
  EXPECT_EQ(ide.NFref[2].RefNFP.CNPJCPF, "12345678909");
  EXPECT_EQ(ide.NFref[2].RefNFP.IE, "0620012345678");
  EXPECT_EQ(ide.NFref[2].RefNFP.modelo, "4");
  EXPECT_EQ(ide.NFref[2].RefNFP.serie, 0);
  EXPECT_EQ(ide.NFref[2].RefNFP.nNF, 555);
  EXPECT_EQ(ide.NFref[2].RefNF.nNF, 0);
  EXPECT_EQ(ide.NFref[3].refCTe, "35231212345678000195570010000022221000022223");
  EXPECT_EQ(ide.NFref[4].RefECF.modelo, ECFModRef2D);
  EXPECT_EQ(ide.NFref[4].RefECF.nECF, "012");
  EXPECT_EQ(ide.NFref[4].RefECF.nCOO, "004321");

  const TEmit &emit = n.Emit;
  EXPECT_EQ(emit.CNPJCPF, "12345678000195");
  EXPECT_EQ(emit.xNome, "LOJA & CIA LTDA");
  EXPECT_EQ(emit.xFant, "LOJA DA ESQUINA");
  EXPECT_EQ(emit.IE, "123456789012");
  EXPECT_EQ(emit.IEST, "987654321");
  EXPECT_EQ(emit.IM, "11223344");
  EXPECT_EQ(emit.CNAE, "4711302");
  EXPECT_EQ(emit.CRT, crtSimplesNacional);
  EXPECT_EQ(emit.EnderEmit.xLgr, "RUA DAS FLORES");
  EXPECT_EQ(emit.EnderEmit.nro, "100");
  EXPECT_EQ(emit.EnderEmit.xCpl, "LOJA 2");
  EXPECT_EQ(emit.EnderEmit.xBairro, "CENTRO");
  EXPECT_EQ(emit.EnderEmit.cMun, 3550308);
  EXPECT_EQ(emit.EnderEmit.xMun, "SAO PAULO");
  EXPECT_EQ(emit.EnderEmit.UF, "SP");
  EXPECT_EQ(emit.EnderEmit.CEP, 1001000);
  EXPECT_EQ(emit.EnderEmit.cPais, 1058);  // absent: the country of the layout
  EXPECT_EQ(emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(emit.EnderEmit.fone, "1133334444");

  const TAvulsa &av = n.Avulsa;
  EXPECT_EQ(av.CNPJ, "00394460005887");
  EXPECT_EQ(av.xOrgao, "SEFAZ SP");
  EXPECT_EQ(av.matr, "12345");
  EXPECT_EQ(av.xAgente, "FULANO AGENTE");
  EXPECT_EQ(av.fone, "1130001000");
  EXPECT_EQ(av.UF, "SP");
  EXPECT_EQ(av.nDAR, "998877");
  EXPECT_DOUBLE_EQ(av.dEmi, EncodeDate(2024, 1, 10));
  EXPECT_EQ(av.vDAR, M("123.45"));
  EXPECT_EQ(av.repEmi, "POSTO FISCAL");
  EXPECT_DOUBLE_EQ(av.dPag, EncodeDate(2024, 1, 11));

  const TDest &dest = n.Dest;
  EXPECT_EQ(dest.CNPJCPF, "99888777000166");
  EXPECT_EQ(dest.idEstrangeiro, "");
  EXPECT_EQ(dest.xNome, "CLIENTE EXEMPLO SA");
  EXPECT_EQ(dest.indIEDest, inIsento);
  EXPECT_EQ(dest.IE, "1234567890");
  EXPECT_EQ(dest.ISUF, "123456789");
  EXPECT_EQ(dest.IM, "556677");
  EXPECT_EQ(dest.Email, "compras@cliente.com.br");
  EXPECT_EQ(dest.EnderDest.xLgr, "AV BRASIL");
  EXPECT_EQ(dest.EnderDest.nro, "2000");
  // An element absent from the XML gives an empty string, not a leftover value.
  EXPECT_EQ(dest.EnderDest.xCpl, "");
  EXPECT_EQ(dest.EnderDest.xBairro, "JARDIM");
  EXPECT_EQ(dest.EnderDest.cMun, 4106902);
  EXPECT_EQ(dest.EnderDest.xMun, "CURITIBA");
  EXPECT_EQ(dest.EnderDest.UF, "PR");
  EXPECT_EQ(dest.EnderDest.CEP, 80000000);
  EXPECT_EQ(dest.EnderDest.cPais, 1058);
  // A country name that is given is kept as written, in mixed case; the "BRASIL" default applies
  // only when the country is absent.
  EXPECT_EQ(dest.EnderDest.xPais, "Brasil");
  EXPECT_EQ(dest.EnderDest.fone, "4133332222");

  const TRetirada &ret = n.Retirada;
  EXPECT_EQ(ret.CNPJCPF, "12345678909");
  EXPECT_EQ(ret.xNome, "DEPOSITO");
  EXPECT_EQ(ret.xLgr, "RUA A");
  EXPECT_EQ(ret.nro, "1");
  EXPECT_EQ(ret.xCpl, "FUNDOS");
  EXPECT_EQ(ret.xBairro, "VILA");
  EXPECT_EQ(ret.cMun, 3509502);
  EXPECT_EQ(ret.xMun, "CAMPINAS");
  EXPECT_EQ(ret.UF, "SP");
  EXPECT_EQ(ret.CEP, 13000000);
  EXPECT_EQ(ret.cPais, 1058);
  EXPECT_EQ(ret.xPais, "BRASIL");
  EXPECT_EQ(ret.fone, "1932221111");
  EXPECT_EQ(ret.Email, "dep@loja.com.br");
  EXPECT_EQ(ret.IE, "244123456789");
  const TEntrega &ent = n.Entrega;
  EXPECT_EQ(ent.CNPJCPF, "99888777000166");
  EXPECT_EQ(ent.xNome, "FILIAL");
  EXPECT_EQ(ent.xLgr, "RUA B");
  EXPECT_EQ(ent.cMun, 4106902);
  EXPECT_EQ(ent.cPais, 0);  // no default for the places
  EXPECT_EQ(ent.xPais, "");

  // autXML keeps document order. One value has CNPJ length and one has CPF length, and both land
  // in the single CNPJCPF field.
  ASSERT_EQ(n.autXML.Count(), 2);
  EXPECT_EQ(n.autXML[0].CNPJCPF, "11222333000181");
  EXPECT_EQ(n.autXML[1].CNPJCPF, "12345678909");

  ASSERT_EQ(n.Det.Count(), 5);
  // nItem comes from each det's attribute, here 1 to 5 in document order.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n.Det[i].Prod.nItem, i + 1);

  // Item 1: imported product with every list of prod and every tax group.
  const TDetCollectionItem &d1 = n.Det[0];
  const TProd &p1 = d1.Prod;
  EXPECT_EQ(p1.cProd, "0001");
  EXPECT_EQ(p1.cEAN, "7891234567895");
  EXPECT_EQ(p1.cBarra, "ABC123");
  EXPECT_EQ(p1.xProd, "PRODUTO IMPORTADO <A>");
  EXPECT_EQ(p1.NCM, "84713012");
  ASSERT_EQ(p1.NVE.Count(), 2);
  EXPECT_EQ(p1.NVE[0].NVE, "AA0001");
  EXPECT_EQ(p1.NVE[1].NVE, "BB0002");
  EXPECT_EQ(p1.CEST, "2104400");
  EXPECT_EQ(p1.indEscala, ieNaoRelevante);
  EXPECT_EQ(p1.CNPJFab, "55666777000188");
  EXPECT_EQ(p1.cBenef, "SP123456");
  EXPECT_EQ(p1.EXTIPI, "01");
  EXPECT_EQ(p1.CFOP, "6102");
  EXPECT_EQ(p1.uCom, "UN");
  EXPECT_EQ(p1.qCom, M("2.5"));
  // vUnCom and vUnTrib are doubles in the model, so they are compared with EXPECT_DOUBLE_EQ and
  // keep all ten decimal places of the sample.
  EXPECT_DOUBLE_EQ(p1.vUnCom, 10.1234567891);
  EXPECT_EQ(p1.vProd, M("25.31"));
  EXPECT_EQ(p1.cEANTrib, "7891234567895");
  EXPECT_EQ(p1.cBarraTrib, "ABC124");
  EXPECT_EQ(p1.uTrib, "CX");
  EXPECT_EQ(p1.qTrib, M("1.25"));
  EXPECT_DOUBLE_EQ(p1.vUnTrib, 20.2469135782);
  EXPECT_EQ(p1.vFrete, M("1.10"));
  EXPECT_EQ(p1.vSeg, M("0.20"));
  EXPECT_EQ(p1.vDesc, M("0.30"));
  EXPECT_EQ(p1.vOutro, M("0.40"));
  EXPECT_EQ(p1.IndTot, itSomaTotalNFe);
  EXPECT_EQ(p1.xPed, "PED-77");
  EXPECT_EQ(p1.nItemPed, "12");
  EXPECT_EQ(p1.nFCI, "B01F70AF-10BF-4B1F-848C-65FF57F616FE");
  EXPECT_EQ(p1.nRECOPI, "20240101000000000001");
  ASSERT_EQ(p1.DI.Count(), 1);
  const TDICollectionItem &di = p1.DI[0];
  EXPECT_EQ(di.nDi, "2401234567");
  EXPECT_DOUBLE_EQ(di.dDi, EncodeDate(2024, 1, 2));
  EXPECT_EQ(di.xLocDesemb, "SANTOS");
  EXPECT_EQ(di.UFDesemb, "SP");
  EXPECT_DOUBLE_EQ(di.dDesemb, EncodeDate(2024, 1, 5));
  EXPECT_EQ(di.tpViaTransp, tvAerea);
  EXPECT_EQ(di.vAFRMM, M("12.34"));
  EXPECT_EQ(di.tpIntermedio, tiContaOrdem);
  EXPECT_EQ(di.CNPJ, "33444555000199");
  EXPECT_EQ(di.UFTerceiro, "RJ");
  EXPECT_EQ(di.cExportador, "EXP001");
  ASSERT_EQ(di.adi.Count(), 2);
  EXPECT_EQ(di.adi[0].nAdicao, 1);
  EXPECT_EQ(di.adi[0].nSeqAdi, 1);
  EXPECT_EQ(di.adi[0].cFabricante, "FAB01");
  EXPECT_EQ(di.adi[0].vDescDI, M("1.50"));
  EXPECT_EQ(di.adi[0].nDraw, "20240001");
  EXPECT_EQ(di.adi[1].nAdicao, 2);
  EXPECT_EQ(di.adi[1].nSeqAdi, 3);
  // The second adi has no nDraw. Reading it must not inherit the first adi's value.
  EXPECT_EQ(di.adi[1].nDraw, "");
  ASSERT_EQ(p1.detExport.Count(), 2);
  EXPECT_EQ(p1.detExport[0].nDraw, "20249999");
  // The first detExport has only nDraw, so its nRE stays empty. The second detExport fills the
  // export fields as well.
  EXPECT_EQ(p1.detExport[0].nRE, "");
  EXPECT_EQ(p1.detExport[1].nDraw, "20248888");
  EXPECT_EQ(p1.detExport[1].nRE, "240000000001");
  EXPECT_EQ(p1.detExport[1].chNFe, "35240112345678000195550010000000011000000019");
  EXPECT_EQ(p1.detExport[1].qExport, M("3.5"));
  ASSERT_EQ(p1.rastro.Count(), 2);
  EXPECT_EQ(p1.rastro[0].nLote, "L001");
  EXPECT_EQ(p1.rastro[0].qLote, M("10"));
  EXPECT_DOUBLE_EQ(p1.rastro[0].dFab, EncodeDate(2023, 12, 1));
  EXPECT_DOUBLE_EQ(p1.rastro[0].dVal, EncodeDate(2025, 12, 1));
  EXPECT_EQ(p1.rastro[0].cAgreg, "AG1");
  EXPECT_EQ(p1.rastro[1].nLote, "L002");
  EXPECT_EQ(p1.rastro[1].cAgreg, "");
  ASSERT_EQ(p1.med.Count(), 2);
  EXPECT_EQ(p1.med[0].cProdANVISA, "1234567890123");
  EXPECT_EQ(p1.med[0].xMotivoIsencao, "ISENTO POR PORTARIA");
  EXPECT_EQ(p1.med[0].vPMC, M("99.90"));
  EXPECT_EQ(p1.med[1].nLote, "M1");
  EXPECT_EQ(p1.med[1].qLote, M("2"));
  EXPECT_DOUBLE_EQ(p1.med[1].dFab, EncodeDate(2023, 1, 1));
  EXPECT_DOUBLE_EQ(p1.med[1].dVal, EncodeDate(2024, 6, 30));
  ASSERT_EQ(p1.arma.Count(), 1);
  EXPECT_EQ(p1.arma[0].tpArma, taUsoRestrito);
  EXPECT_EQ(p1.arma[0].nSerie, "SER123");
  EXPECT_EQ(p1.arma[0].nCano, "CANO9");
  EXPECT_EQ(p1.arma[0].descr, "PISTOLA CALIBRE .380");
  // Item 1 has no vehicle or fuel group, so those sub-records keep an empty chassi and a zero
  // cProdANP.
  EXPECT_EQ(p1.veicProd.chassi, "");
  EXPECT_EQ(p1.comb.cProdANP, 0);

  const TImposto &i1 = d1.Imposto;
  EXPECT_EQ(i1.vTotTrib, M("5.55"));
  EXPECT_EQ(i1.ICMS.orig, oeEstrangeiraImportacaoDireta);
  EXPECT_EQ(i1.ICMS.CST, cst00);
  // A CST group leaves CSOSN at csosnVazio; item 4 shows the reverse.
  EXPECT_EQ(i1.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(i1.ICMS.modBC, dbiValorOperacao);
  EXPECT_EQ(i1.ICMS.vBC, M("25.31"));
  EXPECT_EQ(i1.ICMS.pICMS, M("18"));
  EXPECT_EQ(i1.ICMS.vICMS, M("4.56"));
  EXPECT_EQ(i1.ICMS.pFCP, M("2"));
  EXPECT_EQ(i1.ICMS.vFCP, M("0.51"));
  EXPECT_EQ(i1.IPI.CNPJProd, "11222333000181");
  EXPECT_EQ(i1.IPI.cSelo, "SELO1");
  EXPECT_EQ(i1.IPI.qSelo, 3);
  EXPECT_EQ(i1.IPI.cEnq, "999");
  EXPECT_EQ(i1.IPI.CST, ipi50);
  EXPECT_EQ(i1.IPI.vBC, M("25.31"));
  EXPECT_EQ(i1.IPI.pIPI, M("10"));
  EXPECT_EQ(i1.IPI.vIPI, M("2.53"));
  EXPECT_EQ(i1.II.vBc, M("20"));
  EXPECT_EQ(i1.II.vDespAdu, M("1"));
  EXPECT_EQ(i1.II.vII, M("2"));
  EXPECT_EQ(i1.II.vIOF, M("0.10"));
  EXPECT_EQ(i1.PIS.CST, pis01);
  EXPECT_EQ(i1.PIS.vBC, M("25.31"));
  EXPECT_EQ(i1.PIS.pPIS, M("1.65"));
  EXPECT_EQ(i1.PIS.vPIS, M("0.42"));
  EXPECT_EQ(i1.PISST.qBCProd, M("2"));
  EXPECT_EQ(i1.PISST.vAliqProd, M("0.5"));
  EXPECT_EQ(i1.PISST.vPIS, M("1"));
  EXPECT_EQ(i1.PISST.indSomaPISST, ispPISSTCompoe);
  EXPECT_EQ(i1.COFINS.CST, cof01);
  EXPECT_EQ(i1.COFINS.pCOFINS, M("7.6"));
  EXPECT_EQ(i1.COFINS.vCOFINS, M("1.92"));
  EXPECT_EQ(i1.COFINSST.vBC, M("10"));
  EXPECT_EQ(i1.COFINSST.pCOFINS, M("3"));
  EXPECT_EQ(i1.COFINSST.vCOFINS, M("0.30"));
  EXPECT_EQ(i1.COFINSST.indSomaCOFINSST, iscCOFINSSTNaoCompoe);
  EXPECT_EQ(i1.ICMSUFDest.vBCUFDest, M("25.31"));
  EXPECT_EQ(i1.ICMSUFDest.vBCFCPUFDest, M("25.32"));
  EXPECT_EQ(i1.ICMSUFDest.pFCPUFDest, M("1"));
  EXPECT_EQ(i1.ICMSUFDest.pICMSUFDest, M("18"));
  EXPECT_EQ(i1.ICMSUFDest.pICMSInter, M("12"));
  EXPECT_EQ(i1.ICMSUFDest.pICMSInterPart, M("100"));
  EXPECT_EQ(i1.ICMSUFDest.vFCPUFDest, M("0.25"));
  EXPECT_EQ(i1.ICMSUFDest.vICMSUFDest, M("1.52"));
  EXPECT_EQ(i1.ICMSUFDest.vICMSUFRemet, M("0.01"));
  // pDevol and vIPIDevol sit on the item itself, not under Imposto.
  EXPECT_EQ(d1.pDevol, M("50"));
  EXPECT_EQ(d1.vIPIDevol, M("1.26"));
  EXPECT_EQ(d1.infAdProd, "ITEM COM LOTE L001");

  // Item 2: vehicle, partition ICMS, IPI not taxed.
  const TDetCollectionItem &d2 = n.Det[1];
  EXPECT_EQ(d2.Prod.IndTot, itNaoSomaTotalNFe);
  const TveicProd &v = d2.Prod.veicProd;
  EXPECT_EQ(v.tpOP, toFaturamentoDireto);
  EXPECT_EQ(v.chassi, "9BWZZZ377VT004251");
  EXPECT_EQ(v.cCor, "0001");
  EXPECT_EQ(v.xCor, "PRATA");
  EXPECT_EQ(v.pot, "120");
  EXPECT_EQ(v.Cilin, "1598");
  EXPECT_EQ(v.pesoL, "1100");
  EXPECT_EQ(v.pesoB, "1250");
  EXPECT_EQ(v.nSerie, "SER001");
  EXPECT_EQ(v.tpComb, "16");
  // CombDescricao() is a model method, so this check ties its text to the tpComb value "16" that
  // was read.
  EXPECT_EQ(v.CombDescricao(), "16 - ALCOOL/GASOLINA");
  EXPECT_EQ(v.nMotor, "MOT123");
  EXPECT_EQ(v.CMT, "1800.0000");
  EXPECT_EQ(v.dist, "2500");
  EXPECT_EQ(v.anoMod, 2024);
  EXPECT_EQ(v.anoFab, 2023);
  EXPECT_EQ(v.tpPint, "M");
  EXPECT_EQ(v.tpVeic, 6);
  EXPECT_EQ(v.espVeic, 1);
  EXPECT_EQ(v.VIN, "N");
  EXPECT_EQ(v.condVeic, cvAcabado);
  EXPECT_EQ(v.cMod, "123456");
  EXPECT_EQ(v.cCorDENATRAN, "10");
  EXPECT_EQ(v.lota, 5);
  EXPECT_EQ(v.tpRest, 4);
  const TICMS &icms2 = d2.Imposto.ICMS;
  // The ICMSPart group with CST 90 maps to cstPart90, not cst90. The NFeRICMS cases list each such
  // pairing.
  EXPECT_EQ(icms2.CST, cstPart90);
  EXPECT_EQ(icms2.pRedBC, M("10"));
  EXPECT_EQ(icms2.modBCST, dbisMargemValorAgregado);
  EXPECT_EQ(icms2.pMVAST, M("30"));
  EXPECT_EQ(icms2.pRedBCST, M("5"));
  EXPECT_EQ(icms2.vBCST, M("100"));
  EXPECT_EQ(icms2.pICMSST, M("18"));
  EXPECT_EQ(icms2.vICMSST, M("8"));
  EXPECT_EQ(icms2.pBCOp, M("50"));
  EXPECT_EQ(icms2.UFST, "PR");
  EXPECT_EQ(d2.Imposto.IPI.CST, ipi52);
  EXPECT_EQ(d2.Imposto.PIS.CST, pis07);
  EXPECT_EQ(d2.Imposto.COFINS.CST, cof07);
  EXPECT_EQ(d2.infAdProd, "");

  // Item 3: fuel, retained ST.
  const TDetCollectionItem &d3 = n.Det[2];
  const TComb &c = d3.Prod.comb;
  EXPECT_EQ(c.cProdANP, 320102001);
  EXPECT_EQ(c.descANP, "GASOLINA C COMUM");
  EXPECT_EQ(c.pGLP, M("0.1"));
  EXPECT_EQ(c.pGNn, M("1.5"));
  EXPECT_EQ(c.pGNi, M("2.5"));
  EXPECT_EQ(c.vPart, M("3.33"));
  EXPECT_EQ(c.pMixGN, M("4.4"));
  EXPECT_EQ(c.CODIF, "123456789");
  EXPECT_EQ(c.qTemp, M("39.8"));
  EXPECT_EQ(c.UFcons, "SP");
  EXPECT_EQ(c.CIDE.qBCProd, M("40"));
  EXPECT_EQ(c.CIDE.vAliqProd, M("0.1"));
  EXPECT_EQ(c.CIDE.vCIDE, M("4"));
  EXPECT_EQ(c.encerrante.nBico, 3);
  EXPECT_EQ(c.encerrante.nBomba, 2);
  EXPECT_EQ(c.encerrante.nTanque, 1);
  EXPECT_EQ(c.encerrante.vEncIni, M("1000"));
  EXPECT_EQ(c.encerrante.vEncFin, M("1040"));
  EXPECT_EQ(c.ICMS.vBCICMS, M("11"));
  EXPECT_EQ(c.ICMS.vICMS, M("12"));
  EXPECT_EQ(c.ICMS.vBCICMSST, M("13"));
  EXPECT_EQ(c.ICMS.vICMSST, M("14"));
  EXPECT_EQ(c.ICMSInter.vBCICMSSTDest, M("15"));
  EXPECT_EQ(c.ICMSInter.vICMSSTDest, M("16"));
  EXPECT_EQ(c.ICMSCons.vBCICMSSTCons, M("17"));
  EXPECT_EQ(c.ICMSCons.vICMSSTCons, M("18"));
  // Here ICMSCons states its own UFcons, RJ, which differs from comb's SP, and its own value is
  // kept. CombustivelCopiaUFconsParaOConsumo covers a fuel item whose ICMSCons gets comb's UFcons.
  EXPECT_EQ(c.ICMSCons.UFcons, "RJ");
  const TICMS &icms3 = d3.Imposto.ICMS;
  // CST 60 inside the ICMSST group maps to cstRep60, separate from the plain ICMS60 mapping.
  EXPECT_EQ(icms3.CST, cstRep60);
  EXPECT_EQ(icms3.vBCSTRet, M("200"));
  EXPECT_EQ(icms3.pST, M("18"));
  EXPECT_EQ(icms3.vICMSSubstituto, M("10"));
  EXPECT_EQ(icms3.vICMSSTRet, M("36"));
  EXPECT_EQ(icms3.vBCFCPSTRet, M("200"));
  EXPECT_EQ(icms3.pFCPSTRet, M("2"));
  EXPECT_EQ(icms3.vFCPSTRet, M("4"));
  EXPECT_EQ(icms3.vBCSTDest, M("210"));
  EXPECT_EQ(icms3.vICMSSTDest, M("20"));
  EXPECT_EQ(icms3.pRedBCEfet, M("5"));
  EXPECT_EQ(icms3.vBCEfet, M("224.16"));
  EXPECT_EQ(icms3.pICMSEfet, M("18"));
  EXPECT_EQ(icms3.vICMSEfet, M("40.35"));
  EXPECT_EQ(d3.Imposto.PIS.CST, pis04);
  EXPECT_EQ(d3.infAdProd, "BICO 3 TANQUE 1");

  // Item 4: simplified regime and service tax; IPI group without sub-group.
  const TDetCollectionItem &d4 = n.Det[3];
  // The ICMSSN102 group fills CSOSN and leaves CST at cstVazio.
  EXPECT_EQ(d4.Imposto.ICMS.CSOSN, csosn102);
  EXPECT_EQ(d4.Imposto.ICMS.CST, cstVazio);
  // The IPI group has no sub-group here, so the CST follows the note type: tpNF 1 gives ipi03, as
  // IPISemSubgrupoSegueOTipoDaNota checks.
  EXPECT_EQ(d4.Imposto.IPI.CST, ipi03);
  const TISSQN &iss = d4.Imposto.ISSQN;
  EXPECT_EQ(iss.vBC, M("150"));
  EXPECT_EQ(iss.vAliq, M("5"));
  EXPECT_EQ(iss.vISSQN, M("7.5"));
  EXPECT_EQ(iss.cMunFG, 3550308);
  EXPECT_EQ(iss.cListServ, "14.01");
  EXPECT_EQ(iss.vDeducao, M("1"));
  EXPECT_EQ(iss.vOutro, M("2"));
  EXPECT_EQ(iss.vDescIncond, M("3"));
  EXPECT_EQ(iss.vDescCond, M("4"));
  EXPECT_EQ(iss.vISSRet, M("5"));
  EXPECT_EQ(iss.indISS, iiExigivel);
  EXPECT_EQ(iss.cServico, "1401");
  EXPECT_EQ(iss.cMun, 3550308);
  EXPECT_EQ(iss.cPais, 1058);
  EXPECT_EQ(iss.nProcesso, "PROC123");
  EXPECT_EQ(iss.indIncentivo, iiNao);
  EXPECT_EQ(iss.indISSRet, iirSim);  // not read: the starting value

  // Item 5: plain ICMS90 with exemptions; PIS and COFINS by quantity.
  const TDetCollectionItem &d5 = n.Det[4];
  EXPECT_EQ(d5.Imposto.ICMS.CST, cst90);
  EXPECT_EQ(d5.Imposto.ICMS.orig, oeEstrangeiraAdquiridaBrasil);
  EXPECT_EQ(d5.Imposto.ICMS.vICMSDeson, M("1"));
  EXPECT_EQ(d5.Imposto.ICMS.motDesICMS, mdiOutros);
  EXPECT_EQ(d5.Imposto.ICMS.vICMSSTDeson, M("0.5"));
  EXPECT_EQ(d5.Imposto.ICMS.motDesICMSST, mdiOrgaoFomento);
  // An absent modBC keeps dbiNenhum. CodigosDesconhecidosDaoOPrimeiroValor shows that an unknown
  // modBC code 8 gives dbiMargemValorAgregado instead, so absent and unknown values differ.
  EXPECT_EQ(d5.Imposto.ICMS.modBC, dbiNenhum);
  EXPECT_EQ(d5.Imposto.PIS.CST, pis99);
  EXPECT_EQ(d5.Imposto.PIS.qBCProd, M("3"));
  EXPECT_EQ(d5.Imposto.PIS.vAliqProd, M("0.1"));
  EXPECT_EQ(d5.Imposto.PIS.vPIS, M("0.3"));
  EXPECT_EQ(d5.Imposto.COFINS.CST, cof99);
  EXPECT_EQ(d5.Imposto.COFINS.vAliqProd, M("0.2"));
  EXPECT_EQ(d5.Imposto.COFINS.vCOFINS, M("0.6"));
  EXPECT_EQ(d5.Imposto.IPI.CST, ipi00);  // no IPI group: untouched

  const TICMSTot &t = n.Total.ICMSTot;
  EXPECT_EQ(t.vBC, M("80025.31"));
  EXPECT_EQ(t.vICMS, M("9604.56"));
  EXPECT_EQ(t.vICMSDeson, M("1"));
  EXPECT_EQ(t.vFCPUFDest, M("0.25"));
  EXPECT_EQ(t.vICMSUFDest, M("1.52"));
  EXPECT_EQ(t.vICMSUFRemet, M("0.01"));
  EXPECT_EQ(t.vFCP, M("0.51"));
  EXPECT_EQ(t.vBCST, M("100"));
  EXPECT_EQ(t.vST, M("8"));
  EXPECT_EQ(t.vFCPST, M("0.02"));
  EXPECT_EQ(t.vFCPSTRet, M("4"));
  EXPECT_EQ(t.vProd, M("80417.27"));
  EXPECT_EQ(t.vFrete, M("1.10"));
  EXPECT_EQ(t.vSeg, M("0.20"));
  EXPECT_EQ(t.vDesc, M("0.30"));
  EXPECT_EQ(t.vII, M("2"));
  EXPECT_EQ(t.vIPI, M("2.53"));
  EXPECT_EQ(t.vIPIDevol, M("1.26"));
  EXPECT_EQ(t.vPIS, M("0.72"));
  EXPECT_EQ(t.vCOFINS, M("2.52"));
  EXPECT_EQ(t.vOutro, M("0.40"));
  EXPECT_EQ(t.vNF, M("80425.99"));
  EXPECT_EQ(t.vTotTrib, M("5.55"));
  const TISSQNtot &it = n.Total.ISSQNtot;
  EXPECT_EQ(it.vServ, M("150"));
  // ISSQNtot.vBC is 150.01 while item 4's ISSQN vBC is 150. So the total comes from its own group
  // and is not summed from the items.
  EXPECT_EQ(it.vBC, M("150.01"));
  EXPECT_EQ(it.vISS, M("7.5"));
  EXPECT_EQ(it.vPIS, M("0.11"));
  EXPECT_EQ(it.vCOFINS, M("0.22"));
  EXPECT_DOUBLE_EQ(it.dCompet, EncodeDate(2024, 1, 15));
  EXPECT_EQ(it.vDeducao, M("1.01"));
  EXPECT_EQ(it.vOutro, M("2.01"));
  EXPECT_EQ(it.vDescIncond, M("3.01"));
  EXPECT_EQ(it.vDescCond, M("4.01"));
  EXPECT_EQ(it.vISSRet, M("5.01"));
  EXPECT_EQ(it.cRegTrib, RTISSMEI);
  const TretTrib &rt = n.Total.retTrib;
  EXPECT_EQ(rt.vRetPIS, M("0.01"));
  EXPECT_EQ(rt.vRetCOFINS, M("0.02"));
  EXPECT_EQ(rt.vRetCSLL, M("0.03"));
  EXPECT_EQ(rt.vBCIRRF, M("0.04"));
  EXPECT_EQ(rt.vIRRF, M("0.05"));
  EXPECT_EQ(rt.vBCRetPrev, M("0.06"));
  EXPECT_EQ(rt.vRetPrev, M("0.07"));

  const TTransp &tr = n.Transp;
  EXPECT_EQ(tr.modFrete, mfContaDestinatario);
  EXPECT_EQ(tr.Transporta.CNPJCPF, "98765432100");
  EXPECT_EQ(tr.Transporta.xNome, "TRANSPORTES RAPIDOS");
  EXPECT_EQ(tr.Transporta.IE, "ISENTO");
  EXPECT_EQ(tr.Transporta.xEnder, "RODOVIA 1 KM 2");
  EXPECT_EQ(tr.Transporta.xMun, "JUNDIAI");
  EXPECT_EQ(tr.Transporta.UF, "SP");
  EXPECT_EQ(tr.retTransp.vServ, M("50"));
  EXPECT_EQ(tr.retTransp.vBCRet, M("50.01"));
  EXPECT_EQ(tr.retTransp.pICMSRet, M("12"));
  EXPECT_EQ(tr.retTransp.vICMSRet, M("6"));
  EXPECT_EQ(tr.retTransp.CFOP, "5352");
  EXPECT_EQ(tr.retTransp.cMunFG, 3525904);
  EXPECT_EQ(tr.veicTransp.placa, "ABC1D23");
  EXPECT_EQ(tr.veicTransp.UF, "SP");
  EXPECT_EQ(tr.veicTransp.RNTC, "RNTC001");
  ASSERT_EQ(tr.Reboque.Count(), 2);
  EXPECT_EQ(tr.Reboque[0].placa, "XYZ9A87");
  EXPECT_EQ(tr.Reboque[0].UF, "MG");
  EXPECT_EQ(tr.Reboque[0].RNTC, "RNTC002");
  EXPECT_EQ(tr.Reboque[1].placa, "QWE4R56");
  EXPECT_EQ(tr.Reboque[1].RNTC, "");
  EXPECT_EQ(tr.vagao, "VAG-1");
  EXPECT_EQ(tr.balsa, "BAL-2");
  ASSERT_EQ(tr.Vol.Count(), 2);
  EXPECT_EQ(tr.Vol[0].qVol, 2);
  EXPECT_EQ(tr.Vol[0].esp, "CAIXA");
  EXPECT_EQ(tr.Vol[0].marca, "ACME");
  EXPECT_EQ(tr.Vol[0].nVol, "1-2");
  EXPECT_EQ(tr.Vol[0].pesoL, M("10.5"));
  EXPECT_EQ(tr.Vol[0].pesoB, M("11.25"));
  ASSERT_EQ(tr.Vol[0].Lacres.Count(), 2);
  EXPECT_EQ(tr.Vol[0].Lacres[0].nLacre, "LAC1");
  EXPECT_EQ(tr.Vol[0].Lacres[1].nLacre, "LAC2");
  EXPECT_EQ(tr.Vol[1].qVol, 1);
  EXPECT_EQ(tr.Vol[1].esp, "PALETE");
  // The second volume has no lacres. Its list stays empty rather than picking up the first
  // volume's two.
  EXPECT_EQ(tr.Vol[1].Lacres.Count(), 0);

  EXPECT_EQ(n.Cobr.Fat.nFat, "FAT-1234");
  EXPECT_EQ(n.Cobr.Fat.vOrig, M("80425.99"));
  EXPECT_EQ(n.Cobr.Fat.vDesc, M("0.99"));
  EXPECT_EQ(n.Cobr.Fat.vLiq, M("80425"));
  ASSERT_EQ(n.Cobr.Dup.Count(), 2);
  EXPECT_EQ(n.Cobr.Dup[0].nDup, "001");
  EXPECT_DOUBLE_EQ(n.Cobr.Dup[0].dVenc, EncodeDate(2024, 2, 15));
  EXPECT_EQ(n.Cobr.Dup[0].vDup, M("40212.50"));
  EXPECT_EQ(n.Cobr.Dup[1].nDup, "002");
  EXPECT_EQ(n.Cobr.Dup[1].vDup, M("40212.49"));

  // vTroco sits on the pag collection itself, while each entry holds one detPag.
  ASSERT_EQ(n.pag.Count(), 2);
  EXPECT_EQ(n.pag.vTroco, M("5"));
  EXPECT_EQ(n.pag[0].indPag, ipVista);
  EXPECT_EQ(n.pag[0].tPag, fpDinheiro);
  EXPECT_EQ(n.pag[0].vPag, M("30000"));
  // The first detPag has no card group, so tpIntegra keeps tiNaoInformado. PagamentosPorVersao
  // shows that tpIntegra 2 inside a card gives tiPagNaoIntegrado.
  EXPECT_EQ(n.pag[0].tpIntegra, tiNaoInformado);
  EXPECT_EQ(n.pag[1].indPag, ipPrazo);
  EXPECT_EQ(n.pag[1].tPag, fpCartaoCredito);
  EXPECT_EQ(n.pag[1].xPag, "CARTAO LOJA");
  EXPECT_EQ(n.pag[1].vPag, M("50430.99"));
  EXPECT_EQ(n.pag[1].tpIntegra, tiPagIntegrado);
  EXPECT_EQ(n.pag[1].CNPJ, "01425787000104");
  EXPECT_EQ(n.pag[1].tBand, bcMasterCard);
  EXPECT_EQ(n.pag[1].cAut, "AUT123456");

  EXPECT_EQ(n.infIntermed.CNPJ, "03007331000141");
  EXPECT_EQ(n.infIntermed.idCadIntTran, "vendedor-77");

  const TInfAdic &ia = n.InfAdic;
  EXPECT_EQ(ia.infAdFisco, "DOCUMENTO EMITIDO POR ME OU EPP");
  EXPECT_EQ(ia.infCpl, "Pedido 77; entrega em horario comercial");
  // The expected count of 2 means obsCont entries found under an item are not added to the note's
  // list.
  ASSERT_EQ(ia.obsCont.Count(), 2);  // the item's obsItem is not the note's
  EXPECT_EQ(ia.obsCont[0].xCampo, "Vendedor");
  EXPECT_EQ(ia.obsCont[0].xTexto, "JOAO");
  EXPECT_EQ(ia.obsCont[1].xCampo, "Caixa");
  EXPECT_EQ(ia.obsCont[1].xTexto, "03");
  ASSERT_EQ(ia.obsFisco.Count(), 1);
  EXPECT_EQ(ia.obsFisco[0].xCampo, "Regime");
  EXPECT_EQ(ia.obsFisco[0].xTexto, "ESPECIAL");
  ASSERT_EQ(ia.procRef.Count(), 1);
  EXPECT_EQ(ia.procRef[0].nProc, "PROC-2024-1");
  EXPECT_EQ(ia.procRef[0].indProc, ipJusticaFederal);

  EXPECT_EQ(n.exporta.UFSaidaPais, "SP");
  EXPECT_EQ(n.exporta.xLocExporta, "PORTO DE SANTOS");
  EXPECT_EQ(n.exporta.xLocDespacho, "RECINTO 1");
  EXPECT_EQ(n.exporta.UFembarq, "PR");
  EXPECT_EQ(n.exporta.xLocEmbarq, "PARANAGUA");
  EXPECT_EQ(n.compra.xNEmp, "EMP-1");
  EXPECT_EQ(n.compra.xPed, "PEDIDO-9");
  EXPECT_EQ(n.compra.xCont, "CONTRATO-3");

  const TCana &cana = n.cana;
  EXPECT_EQ(cana.safra, "2023/2024");
  EXPECT_EQ(cana.ref, "01/2024");
  ASSERT_EQ(cana.fordia.Count(), 2);
  EXPECT_EQ(cana.fordia[0].dia, 1);
  EXPECT_EQ(cana.fordia[0].qtde, M("100"));
  EXPECT_EQ(cana.fordia[1].dia, 2);
  EXPECT_EQ(cana.fordia[1].qtde, M("150.5"));
  // The cane totals are doubles and are compared as doubles. 250.5 plus 1000 equals 1250.5 in the
  // sample, but each value is read as written.
  EXPECT_DOUBLE_EQ(cana.qTotMes, 250.5);
  EXPECT_DOUBLE_EQ(cana.qTotAnt, 1000);
  EXPECT_DOUBLE_EQ(cana.qTotGer, 1250.5);
  ASSERT_EQ(cana.deduc.Count(), 1);
  EXPECT_EQ(cana.deduc[0].xDed, "TAXA");
  EXPECT_EQ(cana.deduc[0].vDed, M("10"));
  EXPECT_EQ(cana.vFor, M("5000"));
  // vTotDed reads 10.01 while the only deduction is 10, so the total is taken from its own field
  // and not summed.
  EXPECT_EQ(cana.vTotDed, M("10.01"));
  EXPECT_EQ(cana.vLiqFor, M("4990"));

  EXPECT_EQ(n.infRespTec.CNPJ, "44555666000177");
  EXPECT_EQ(n.infRespTec.xContato, "SUPORTE");
  EXPECT_EQ(n.infRespTec.email, "suporte@software.com.br");
  EXPECT_EQ(n.infRespTec.fone, "1140041234");
  EXPECT_EQ(n.infRespTec.idCSRT, 1);
  EXPECT_EQ(n.infRespTec.hashCSRT, "aWv6LeEM4X6u4+qBI2OYZ8grigw=");

  // qrCode is compared with no CDATA wrapper. QrCodeSemCDATA checks that even a doubled wrapper is
  // removed.
  EXPECT_EQ(n.infNFeSupl.qrCode,
            "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
            "35240112345678000195550010000012341123456780|2|2|1|ABCDEF");
  EXPECT_EQ(n.infNFeSupl.urlChave, "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");

  // Signature values are compared exactly as they appear in the text, undecoded.
  EXPECT_EQ(n.signature.URI, "#NFe35240112345678000195550010000012341123456780");
  EXPECT_EQ(n.signature.DigestValue, "dGVzdGUgZGUgZGlnZXN0bw==");
  EXPECT_EQ(n.signature.SignatureValue, "QXNzaW5hdHVyYQ==");
  EXPECT_EQ(n.signature.X509Certificate, "TUlJQ2VydGlmaWNhZG8=");

  // procNFe has values here, which ProtocoloSoNoNfeProc ties to the note being wrapped with its
  // protocol. A bare NFe leaves these fields alone.
  const TProcNFe &p = n.procNFe;
  EXPECT_EQ(p.tpAmb, taHomologacao);
  EXPECT_EQ(p.verAplic, "SP_NFE_PL009_V4");
  EXPECT_EQ(p.chNFe, "35240112345678000195550010000012341123456780");
  EXPECT_DOUBLE_EQ(p.dhRecbto, EncodeDateTime(2024, 1, 15, 10, 21, 0));
  EXPECT_EQ(p.nProt, "135240000012345");
  EXPECT_EQ(p.digVal, "ZGlnVmFs");
  EXPECT_EQ(p.cStat, 100);
  EXPECT_EQ(p.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(p.cMsg, 7);
  EXPECT_EQ(p.xMsg, "Mensagem da SEFAZ");
}

// Pairs a name suffix for the test with a function that rewrites the sample text. Every layout
// must read to the same model.
struct Disposicao {
  const char *nome;
  // The function takes a string_view and returns an owned string, so the copying layout and the
  // rewriting layouts share one signature.
  std::function<std::string(std::string_view)> transformar;
};

// An empty fixture; the only parameter is the layout.
class NFeRNotaCompleta : public ::testing::TestWithParam<Disposicao> {};

// The full checker runs on each layout. A field that depends on text shape fails only in the
// layouts that change that shape.
TEST_P(NFeRNotaCompleta, TodosOsGruposLidos) {
  VerificarNotaCompleta(Lida(GetParam().transformar(kNotaCompleta)));
}

INSTANTIATE_TEST_SUITE_P(
    Disposicoes, NFeRNotaCompleta,
    ::testing::Values(
        Disposicao{"LinhasLF", [](std::string_view s) { return std::string(s); }},
        Disposicao{"LinhasCRLF", [](std::string_view s) { return nfer_teste::ComCRLF(s); }},
        Disposicao{"UmaLinha", [](std::string_view s) { return nfer_teste::EmUmaLinha(s); }},
        Disposicao{"AspasSimples",
                   [](std::string_view s) {
                     // Every double quote is replaced, including any inside text content. This
                     // layout passes only while the sample's field values contain no double quote;
                     // versao and Id then arrive single-quoted.
                     std::string r(s);
                     for (auto &c : r)
                       if (c == '"') c = '\'';
                     return r;
                   }}),
    [](const auto &info) { return std::string(info.param.nome); });

// The same model is read twice, and lists must be replaced, not appended to. With appending, NFref
// would reach 10 entries and Det 10, and the count assertions in the checker would fail.
TEST(NFeRLeitura, ModeloLidoDuasVezesSubstituiAsListas) {
  TNFe nota;
  Ler(nota, std::string(kNotaCompleta));
  Ler(nota, std::string(kNotaCompleta));
  VerificarNotaCompleta(nota);
}

TEST(NFeRLeitura, QuebrasDeLinhaDentroDoItemComoOXmlLe) {
  // CR LF and CR are one line end (LF), as an XML parser reads them: the
  // text keeps its lines instead of losing the CR LF ones.
  const std::string xml = Nota(ComTotal(Item(
      "<prod><cProd>1</cProd></prod><infAdProd>linha 1\r\nlinha 2\nlinha 3\rlinha 4</infAdProd>")));
  TNFe n = Lida(xml);
  ASSERT_EQ(n.Det.Count(), 1);
  // Tracing the input: "\r\n" after "linha 1" and the lone "\r" after "linha 3" both become "\n",
  // so all four lines survive, each joined by one LF.
  EXPECT_EQ(n.Det[0].infAdProd, "linha 1\nlinha 2\nlinha 3\nlinha 4");
}

// ---------------------------------------------------------------------------
// Rules that are not plain copies

TEST(NFeRRegras, CodigoNumericoZeradoViraMenosDois) {
  // An all-zero cNF and a missing cNF both give -2, while 00000001 reads as 1. Leading zeros alone
  // do not trigger -2.
  EXPECT_EQ(Lida(Nota("", "<cNF>00000000</cNF>")).Ide.cNF, -2);
  EXPECT_EQ(Lida(Nota("", "<cNF>00000001</cNF>")).Ide.cNF, 1);
  EXPECT_EQ(Lida(Nota("", "<natOp>sem cNF</natOp>")).Ide.cNF, -2);
}

TEST(NFeRRegras, SemDestinatarioEhNaoContribuinte) {
  // No dest group gives inNaoContribuinte, a dest without indIEDest gives inContribuinte, and an
  // explicit 9 gives inNaoContribuinte again. The default for a missing group differs from the
  // default for a missing field.
  EXPECT_EQ(Lida(Nota("")).Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(Lida(Nota("<dest><CPF>12345678909</CPF></dest>")).Dest.indIEDest, inContribuinte);
  EXPECT_EQ(Lida(Nota("<dest><CPF>1</CPF><indIEDest>9</indIEDest></dest>")).Dest.indIEDest,
            inNaoContribuinte);
}

TEST(NFeRRegras, EnderecoSemPaisEhBrasil) {
  // A missing country, an explicit cPais 0 and an empty xPais all fall back to 1058 and "BRASIL".
  // A real code with a name, 1600 and CHINA, is kept unchanged.
  TNFe n =
      Lida(Nota("<emit><enderEmit><UF>SP</UF></enderEmit></emit>"
                "<dest><enderDest><UF>EX</UF><cPais>0</cPais><xPais></xPais></enderDest></dest>"));
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
  TNFe m =
      Lida(Nota("<dest><enderDest><cPais>1600</cPais><xPais>CHINA</xPais></enderDest></dest>"));
  EXPECT_EQ(m.Dest.EnderDest.cPais, 1600);
  EXPECT_EQ(m.Dest.EnderDest.xPais, "CHINA");
}

TEST(NFeRRegras, CRTVazioEhRegimeNormal) {
  // An empty CRT element reads as crtRegimeNormal, and 2 reads as crtSimplesExcessoReceita.
  EXPECT_EQ(Lida(Nota("<emit><CRT></CRT></emit>")).Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(Lida(Nota("<emit><CRT>2</CRT></emit>")).Emit.CRT, crtSimplesExcessoReceita);
}

// grupo is the element name under ICMS, and codigos holds its CST or CSOSN elements. cst and csosn
// are the expected model values; the field not in play stays at its Vazio value.
struct CasoICMS {
  const char *grupo;
  const char *codigos;
  TpcnCSTIcms cst;
  TpcnCSOSNIcms csosn;
};
class NFeRICMS : public ::testing::TestWithParam<CasoICMS> {};
TEST_P(NFeRICMS, VarianteDaSituacaoTributaria) {
  const auto &c = GetParam();
  // Every variant carries the same vBC, pCredSN and vICMSOp. This checks that these shared fields
  // are read whatever the group name.
  const std::string icms = std::string("<ICMS><") + c.grupo + "><orig>0</orig>" + c.codigos +
                           "<vBC>1.00</vBC><pCredSN>2.5</pCredSN><vICMSOp>3</vICMSOp></" + c.grupo +
                           "></ICMS>";
  TNFe n = Lida(Nota(ComTotal(Item("<imposto>" + icms + "</imposto>"))));
  ASSERT_EQ(n.Det.Count(), 1);
  const TICMS &i = n.Det[0].Imposto.ICMS;
  // The group name goes into the failure message because several cases share a CST code and differ
  // only by group.
  EXPECT_EQ(i.CST, c.cst) << c.grupo;
  EXPECT_EQ(i.CSOSN, c.csosn) << c.grupo;
  EXPECT_EQ(i.vBC, Currency(1));
  EXPECT_EQ(i.pCredSN, M("2.5"));
  EXPECT_EQ(i.vICMSOp, Currency(3));
}
// The same code maps by group: ICMSPart turns CST 10, 20 and 90 into the Part values, and ICMSST
// turns 41 and 60 into the Rep values. ICMS40 serves 40, 41 and 50, and ICMSSN102 serves 102, 103,
// 300 and 400. The last case shows that unknown codes 77 and 777 leave both fields at Vazio.
INSTANTIATE_TEST_SUITE_P(
    Variantes, NFeRICMS,
    ::testing::Values(CasoICMS{"ICMS00", "<CST>00</CST>", cst00, csosnVazio},
                      CasoICMS{"ICMS10", "<CST>10</CST>", cst10, csosnVazio},
                      CasoICMS{"ICMSPart", "<CST>10</CST>", cstPart10, csosnVazio},
                      CasoICMS{"ICMS20", "<CST>20</CST>", cst20, csosnVazio},
                      CasoICMS{"ICMSPart", "<CST>20</CST>", cstPart20, csosnVazio},
                      CasoICMS{"ICMS02", "<CST>02</CST>", cst02, csosnVazio},
                      CasoICMS{"ICMS15", "<CST>15</CST>", cst15, csosnVazio},
                      CasoICMS{"ICMS53", "<CST>53</CST>", cst53, csosnVazio},
                      CasoICMS{"ICMS61", "<CST>61</CST>", cst61, csosnVazio},
                      CasoICMS{"ICMS30", "<CST>30</CST>", cst30, csosnVazio},
                      CasoICMS{"ICMS40", "<CST>40</CST>", cst40, csosnVazio},
                      CasoICMS{"ICMS40", "<CST>41</CST>", cst41, csosnVazio},
                      CasoICMS{"ICMSST", "<CST>41</CST>", cstRep41, csosnVazio},
                      CasoICMS{"ICMS40", "<CST>50</CST>", cst50, csosnVazio},
                      CasoICMS{"ICMS51", "<CST>51</CST>", cst51, csosnVazio},
                      CasoICMS{"ICMS60", "<CST>60</CST>", cst60, csosnVazio},
                      CasoICMS{"ICMSST", "<CST>60</CST>", cstRep60, csosnVazio},
                      CasoICMS{"ICMS70", "<CST>70</CST>", cst70, csosnVazio},
                      CasoICMS{"ICMS90", "<CST>90</CST>", cst90, csosnVazio},
                      CasoICMS{"ICMSPart", "<CST>90</CST>", cstPart90, csosnVazio},
                      CasoICMS{"ICMSSN101", "<CSOSN>101</CSOSN>", cstVazio, csosn101},
                      CasoICMS{"ICMSSN102", "<CSOSN>102</CSOSN>", cstVazio, csosn102},
                      CasoICMS{"ICMSSN102", "<CSOSN>103</CSOSN>", cstVazio, csosn103},
                      CasoICMS{"ICMSSN201", "<CSOSN>201</CSOSN>", cstVazio, csosn201},
                      CasoICMS{"ICMSSN202", "<CSOSN>203</CSOSN>", cstVazio, csosn203},
                      CasoICMS{"ICMSSN102", "<CSOSN>300</CSOSN>", cstVazio, csosn300},
                      CasoICMS{"ICMSSN102", "<CSOSN>400</CSOSN>", cstVazio, csosn400},
                      CasoICMS{"ICMSSN500", "<CSOSN>500</CSOSN>", cstVazio, csosn500},
                      CasoICMS{"ICMSSN900", "<CSOSN>900</CSOSN>", cstVazio, csosn900},
                      CasoICMS{"ICMS99", "<CST>77</CST><CSOSN>777</CSOSN>", cstVazio, csosnVazio}));

TEST(NFeRRegras, IPISemSubgrupoSegueOTipoDaNota) {
  // An IPI group with no sub-group takes its CST from tpNF: 1 gives ipi03, 0 gives ipi53. An item
  // with no IPI group at all keeps ipi00.
  const std::string item = ComTotal(Item("<imposto><IPI><cEnq>999</cEnq></IPI></imposto>"));
  EXPECT_EQ(Lida(Nota(item, "<tpNF>1</tpNF>")).Det[0].Imposto.IPI.CST, ipi03);
  EXPECT_EQ(Lida(Nota(item, "<tpNF>0</tpNF>")).Det[0].Imposto.IPI.CST, ipi53);
  const std::string semIPI = ComTotal(Item("<imposto><vTotTrib>1</vTotTrib></imposto>"));
  EXPECT_EQ(Lida(Nota(semIPI, "<tpNF>1</tpNF>")).Det[0].Imposto.IPI.CST, ipi00);
}

TEST(NFeRRegras, CombustivelCopiaUFconsParaOConsumo) {
  // Only comb states UFcons here, and the same value appears in ICMSCons.UFcons.
  TNFe n = Lida(Nota(ComTotal(
      Item("<prod><comb><cProdANP>210203001</cProdANP><UFcons>MG</UFcons></comb></prod>"))));
  EXPECT_EQ(n.Det[0].Prod.comb.UFcons, "MG");
  EXPECT_EQ(n.Det[0].Prod.comb.ICMSCons.UFcons, "MG");
}

TEST(NFeRRegras, IndTotLidoComoNumero) {
  // indTot is read as a number: "1" and "1.0" give itSomaTotalNFe. 0, absence and 7 give
  // itNaoSomaTotalNFe, so only the value one counts.
  auto ler = [](const std::string &indTot) {
    return Lida(Nota(ComTotal(Item("<prod>" + indTot + "</prod>")))).Det[0].Prod.IndTot;
  };
  EXPECT_EQ(ler("<indTot>1</indTot>"), itSomaTotalNFe);
  EXPECT_EQ(ler("<indTot>1.0</indTot>"), itSomaTotalNFe);
  EXPECT_EQ(ler("<indTot>0</indTot>"), itNaoSomaTotalNFe);
  EXPECT_EQ(ler(""), itNaoSomaTotalNFe);
  EXPECT_EQ(ler("<indTot>7</indTot>"), itNaoSomaTotalNFe);
}

TEST(NFeRRegras, CodigosLidosComoInteirosAusentesDaoOPrimeiroValor) {
  // A DI with only nDI leaves tpViaTransp at tvMaritima and tpIntermedio at tiContaPropria. A CST
  // group leaves CSOSN at csosnVazio.
  TNFe n =
      Lida(Nota(ComTotal(Item("<prod><DI><nDI>1</nDI></DI></prod><imposto><ICMS><ICMS00><CST>00</"
                              "CST></ICMS00></ICMS></imposto>"))));
  EXPECT_EQ(n.Det[0].Prod.DI[0].tpViaTransp, tvMaritima);
  EXPECT_EQ(n.Det[0].Prod.DI[0].tpIntermedio, tiContaPropria);
  EXPECT_EQ(n.Det[0].Imposto.ICMS.CSOSN, csosnVazio);
}

TEST(NFeRRegras, QrCodeSemCDATA) {
  // corpo closes infNFe and opens an empty one, so infNFeSupl sits between them. Both nested CDATA
  // wrappers are removed, and the bare URL keeps its literal &.
  TNFe n =
      Lida(Nota("</infNFe><infNFeSupl><qrCode><![CDATA[<![CDATA[https://x/"
                "?chNFe=1&nVersao=100]]>]]></qrCode></infNFeSupl><infNFe>"));
  EXPECT_EQ(n.infNFeSupl.qrCode, "https://x/?chNFe=1&nVersao=100");
}

TEST(NFeRRegras, PagamentosPorVersao) {
  // In 4.00, each detPag becomes one entry and vTroco is read. A card's tpIntegra 2 becomes
  // tiPagNaoIntegrado.
  const std::string pag4 =
      "<pag><detPag><tPag>01</tPag><vPag>30.00</vPag></detPag>"
      "<detPag><tPag>03</tPag><vPag>25.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"
      "<vTroco>5.00</vTroco></pag>";
  TNFe v4 = Lida(Nota(pag4));
  ASSERT_EQ(v4.pag.Count(), 2);
  EXPECT_EQ(v4.pag[0].vPag, Currency(30));
  EXPECT_EQ(v4.pag[1].tPag, fpCartaoCredito);
  EXPECT_EQ(v4.pag[1].tpIntegra, tiPagNaoIntegrado);
  EXPECT_EQ(v4.pag.vTroco, Currency(5));

  // In 3.10, each repeated pag group becomes one entry and no vTroco is read, so it stays at zero.
  const std::string pag3 =
      "<pag><tPag>01</tPag><vPag>10.00</vPag></pag>"
      "<pag><tPag>04</tPag><vPag>20.00</vPag></pag>";
  TNFe v3 = Lida(Nota(pag3, "<tpNF>1</tpNF>", "3.10"));
  ASSERT_EQ(v3.pag.Count(), 2);
  EXPECT_EQ(v3.pag[0].vPag, Currency(10));
  EXPECT_EQ(v3.pag[1].tPag, fpCartaoDebito);
  EXPECT_EQ(v3.pag.vTroco, Currency());

  // In 2.00, no payment group is read and the existing list is not cleared. Contrast this with the
  // double-read test, where 4.00 lists are replaced.
  TNFe v2;
  v2.pag.New().vPag = Currency(99);
  Ler(v2, Nota(pag3, "<tpNF>1</tpNF>", "2.00"));
  ASSERT_EQ(v2.pag.Count(), 1);  // nothing read, nothing cleared
  EXPECT_EQ(v2.pag[0].vPag, Currency(99));
}

TEST(NFeRRegras, CamposPorVersao) {
  // The same ide is read under three versions to show which fields each version reads.
  const std::string ide =
      "<dEmi>2008-05-06</dEmi><dSaiEnt>2008-05-07</dSaiEnt><hSaiEnt>10:11:12</hSaiEnt>"
      "<dhEmi>2024-01-01T00:00:00</dhEmi><idDest>2</idDest><indFinal>1</indFinal>"
      "<indPres>1</indPres><indIntermed>1</indIntermed>";
  // 2.00 reads dEmi, dSaiEnt and a separate hSaiEnt. It ignores idDest, indPres, idEstrangeiro and
  // indIEDest, so the explicit 9 still leaves inContribuinte.
  TNFe v2 = Lida(
      Nota("<dest><idEstrangeiro>X1</idEstrangeiro><indIEDest>9</indIEDest></dest>", ide, "2.00"));
  EXPECT_DOUBLE_EQ(v2.Ide.dEmi, EncodeDate(2008, 5, 6));
  EXPECT_DOUBLE_EQ(v2.Ide.dSaiEnt, EncodeDate(2008, 5, 7));
  EXPECT_DOUBLE_EQ(v2.Ide.hSaiEnt, EncodeTime(10, 11, 12));
  EXPECT_EQ(v2.Ide.idDest, doInterna);
  EXPECT_EQ(v2.Ide.indPres, pcNao);
  EXPECT_EQ(v2.Dest.idEstrangeiro, "");
  EXPECT_EQ(v2.Dest.indIEDest, inContribuinte);

  // 3.10 reads dhEmi over dEmi and reads idDest, but not indIntermed or indEscala. A bare <total/>
  // is enough for the item to be kept.
  TNFe v3 = Lida(
      Nota("<det nItem=\"1\"><prod><indEscala>S</indEscala></prod></det><total/>", ide, "3.10"));
  EXPECT_DOUBLE_EQ(v3.Ide.dEmi, EncodeDate(2024, 1, 1));
  EXPECT_EQ(v3.Ide.hSaiEnt, 0);
  EXPECT_EQ(v3.Ide.idDest, doInterestadual);
  EXPECT_EQ(v3.Ide.indIntermed, iiSemOperacao);
  EXPECT_EQ(v3.Det[0].Prod.indEscala, ieNenhum);

  // 4.00 reads indIntermed and maps indEscala "S" to ieRelevante.
  TNFe v4 = Lida(Nota("<det nItem=\"1\"><prod><indEscala>S</indEscala></prod></det><total/>", ide));
  EXPECT_EQ(v4.Ide.indIntermed, iiOperacaoComIntermediador);
  EXPECT_EQ(v4.Det[0].Prod.indEscala, ieRelevante);
}

TEST(NFeRRegras, ReferenciasSoQuandoHaIde) {
  // With no ide in the note, NFref is neither read nor cleared, so the entry placed before the
  // read survives.
  TNFe n;
  n.Ide.NFref.New().refNFe = "antes";
  Ler(n,
      "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><NFref><refNFe>1</refNFe></NFref></infNFe></NFe>");
  ASSERT_EQ(n.Ide.NFref.Count(), 1);
  EXPECT_EQ(n.Ide.NFref[0].refNFe, "antes");
}

TEST(NFeRRegras, ProtocoloSoNoNfeProc) {
  // A bare NFe leaves procNFe as it was, and a note with no signature leaves DigestValue empty.
  TNFe n;
  n.procNFe.nProt = "ANTERIOR";
  Ler(n, Nota(""));
  EXPECT_EQ(n.procNFe.nProt, "ANTERIOR");
  EXPECT_EQ(n.signature.DigestValue, "");
}

TEST(NFeRRegras, CobrancaProcuraFaturaEDuplicatasNoDocumento) {
  // A dup with no cobr group is not read. Once cobr exists, dup elements after it are collected
  // too, which gives 2 entries in document order.
  TNFe sem = Lida(Nota("<dup><nDup>9</nDup></dup>"));
  EXPECT_EQ(sem.Cobr.Dup.Count(), 0);  // no cobr: nothing read
  TNFe com = Lida(Nota("<cobr><dup><nDup>1</nDup></dup></cobr><dup><nDup>2</nDup></dup>"));
  ASSERT_EQ(com.Cobr.Dup.Count(), 2);
  EXPECT_EQ(com.Cobr.Dup[1].nDup, "2");
}

// ---------------------------------------------------------------------------
// Items

TEST(NFeRItens, SemTotalNaoHaItens) {
  // With no total group, the existing item list is cleared and the det is not read, so the count
  // ends at 0.
  TNFe n;
  n.Det.New().Prod.cProd = "ANTIGO";
  Ler(n, Nota(Item("<prod><cProd>A</cProd></prod>")));
  EXPECT_EQ(n.Det.Count(), 0);
}

TEST(NFeRItens, OrdemDoDocumentoENumeroDoAtributo) {
  // Items keep document order, and nItem comes from the attribute: 7 then 3, not renumbered.
  TNFe n = Lida(Nota(ComTotal(Item("<prod><cProd>B</cProd></prod>", 7) +
                              Item("<prod><cProd>A</cProd></prod>", 3))));
  ASSERT_EQ(n.Det.Count(), 2);
  EXPECT_EQ(n.Det[0].Prod.nItem, 7);
  EXPECT_EQ(n.Det[0].Prod.cProd, "B");
  EXPECT_EQ(n.Det[1].Prod.nItem, 3);
  EXPECT_EQ(n.Det[1].Prod.cProd, "A");
}

TEST(NFeRItens, ItemCujoNumeroNaoBateFicaVazio) {
  // The attribute "01" reads as item 1, whose opening tag is not in the text:
  // the item exists, empty, and never takes the previous item's groups.
  TNFe n = Lida(Nota(ComTotal(Item("<prod><cProd>A</cProd></prod>", 1) +
                              "<det nItem=\"01\"><prod><cProd>B</cProd></prod></det>")));
  // Tracing the input: the second det's nItem "01" converts to 1, so its prod is not matched. The
  // result is an item numbered 1 with an empty cProd, not a copy of item A.
  ASSERT_EQ(n.Det.Count(), 2);
  EXPECT_EQ(n.Det[1].Prod.nItem, 1);
  EXPECT_EQ(n.Det[1].Prod.cProd, "");
}

TEST(NFeRItens, NumeroDoItemInvalidoLevantaErroDeConversao) {
  // "x1" does not convert to an integer. The EConvertError passes through Ler and Lida to
  // EXPECT_THROW.
  EXPECT_THROW(Lida(Nota(ComTotal("<det nItem=\"x1\"><prod/></det>"))), EConvertError);
}

TEST(NFeRItens, MuitosItensEmOrdem) {
  std::string itens;
  // 990 items check both order and per-item values at volume. Item i has vProd "i.00", which must
  // equal Currency(i).
  for (int i = 1; i <= 990; ++i)
    itens += Item("<prod><cProd>P" + std::to_string(i) + "</cProd><vProd>" + std::to_string(i) +
                      ".00</vProd></prod>",
                  i);
  TNFe n = Lida(Nota(ComTotal(itens)));
  ASSERT_EQ(n.Det.Count(), 990);
  for (int i = 0; i < 990; ++i) {
    ASSERT_EQ(n.Det[i].Prod.nItem, i + 1);
    ASSERT_EQ(n.Det[i].Prod.vProd, Currency(i + 1));
  }
}

// ---------------------------------------------------------------------------
// Tolerance and failures

TEST(NFeRTolerancia, CodigosDesconhecidosDaoOPrimeiroValor) {
  // These codes fall outside their lists and each maps to a fixed value, mostly the first one.
  // tpNF "X" gives tnEntrada, tpAmb 7 gives taProducao and tpImp 8 gives tiSemGeracao. An unknown
  // CST 77 inside ICMS00 gives cstVazio, and PIS CST 00 gives pis01.
  const std::string ide =
      "<tpNF>X</tpNF><tpEmis>0</tpEmis><tpAmb>7</tpAmb><finNFe>9</finNFe><tpImp>8</tpImp>"
      "<procEmi>5</procEmi><idDest>0</idDest><indPres>7</indPres>";
  TNFe n = Lida(Nota(
      "<transp><modFrete>7</modFrete></transp>"
      "<pag><detPag><tPag>77</tPag><card><tBand>88</tBand><tpIntegra>5</tpIntegra></card></"
      "detPag></pag>" +
          ComTotal(Item("<imposto><ICMS><ICMS00><orig>9</orig><CST>77</CST><modBC>8</modBC>"
                        "</ICMS00></ICMS><PIS><PISAliq><CST>00</CST></PISAliq></PIS></imposto>")),
      ide));
  EXPECT_EQ(n.Ide.tpNF, tnEntrada);
  EXPECT_EQ(n.Ide.tpEmis, teNormal);
  EXPECT_EQ(n.Ide.tpAmb, taProducao);
  EXPECT_EQ(n.Ide.finNFe, fnNormal);
  EXPECT_EQ(n.Ide.tpImp, tiSemGeracao);
  EXPECT_EQ(n.Ide.procEmi, peAplicativoContribuinte);
  EXPECT_EQ(n.Ide.idDest, doInterna);
  EXPECT_EQ(n.Ide.indPres, pcNao);
  EXPECT_EQ(n.Transp.modFrete, mfContaEmitente);
  EXPECT_EQ(n.pag[0].tPag, fpDinheiro);
  EXPECT_EQ(n.pag[0].tBand, bcVisa);
  EXPECT_EQ(n.pag[0].tpIntegra, tiNaoInformado);
  EXPECT_EQ(n.Det[0].Imposto.ICMS.orig, oeNacional);
  EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, cstVazio);
  EXPECT_EQ(n.Det[0].Imposto.ICMS.modBC, dbiMargemValorAgregado);
  EXPECT_EQ(n.Det[0].Imposto.PIS.CST, pis01);
}

TEST(NFeRTolerancia, GruposAusentesGuardamOsValoresIniciais) {
  // CRT and modFrete are compared with a freshly built TNFe, not with constants, so the test
  // follows the model's own initial values. cPais is the one field that gets the country default.
  TNFe n = Lida(Nota(""));
  const TNFe novo;
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.CRT, novo.Emit.CRT);
  EXPECT_EQ(n.Total.ICMSTot.vNF, Currency());
  EXPECT_EQ(n.Transp.modFrete, novo.Transp.modFrete);
  EXPECT_EQ(n.pag.Count(), 0);
  EXPECT_EQ(n.Det.Count(), 0);
  EXPECT_EQ(n.infNFeSupl.qrCode, "");
}

TEST(NFeRFalhas, SemIdOuSemVersao) {
  // Returns the exception text, or "sem erro" when no exception is thrown, so a failed expectation
  // shows what actually happened.
  auto mensagem = [](const std::string &xml) {
    TNFe n;
    TNFeR r(n);
    r.Leitor().SetArquivo(xml);
    try {
      r.LerXml();
    } catch (const EFiscalNFeException &e) {
      return std::string(e.what());
    }
    return std::string("sem erro");
  };
  // A missing Id, or an Id of just "NFe", fails with the Id message. A missing or non-numeric
  // versao fails with the versao message.
  EXPECT_EQ(mensagem("<NFe><infNFe versao=\"4.00\"><ide/></infNFe></NFe>"),
            "Não encontrei o atributo: Id");
  EXPECT_EQ(mensagem("<NFe><infNFe versao=\"4.00\" Id=\"NFe\"><ide/></infNFe></NFe>"),
            "Não encontrei o atributo: Id");
  EXPECT_EQ(mensagem("<NFe><infNFe Id=\"NFe1\"><ide/></infNFe></NFe>"),
            "Não encontrei o atributo: versao");
  EXPECT_EQ(mensagem("<NFe><infNFe versao=\"x\" Id=\"NFe1\"><ide/></infNFe></NFe>"),
            "Não encontrei o atributo: versao");
  // An nfeProc's own version is skipped: the note's is the one read.
  EXPECT_EQ(mensagem("<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe1\"/></NFe></nfeProc>"),
            "Não encontrei o atributo: versao");
}

TEST(NFeRFalhas, IdGuardadoAntesDaFalhaDeVersao) {
  // The Id is stored before the version check fails, and the read stops there, so emit is never
  // reached and xNome keeps "ANTES".
  TNFe n;
  n.Emit.xNome = "ANTES";
  TNFeR r(n);
  r.Leitor().SetArquivo("<NFe><infNFe Id=\"NFe123\"><emit><xNome>X</xNome></emit></infNFe></NFe>");
  EXPECT_THROW(r.LerXml(), EFiscalNFeException);
  EXPECT_EQ(n.infNFe.ID, "NFe123");
  EXPECT_EQ(n.Emit.xNome, "ANTES");
}

TEST(NFeRFalhas, ConversoesLevantamEDeixamOModeloParcial) {
  // Each case hits a different conversion: month 13 in dhEmi, a non-numeric cMunFG, a retTransp
  // holding only vServ, a dia attribute "x", and a dhRecbto of "ontem". Each one must raise
  // EConvertError.
  const std::vector<std::string> casos = {
      Nota("", "<dhEmi>2024-13-01T00:00:00-03:00</dhEmi>"),
      Nota("<transp><retTransp><cMunFG>35A</cMunFG></retTransp></transp>"),
      Nota("<transp><retTransp><vServ>1</vServ></retTransp></transp>"),
      Nota("<cana><forDia dia=\"x\"><qtde>1</qtde></forDia></cana>"),
      "<nfeProc>" + Nota("") +
          "<protNFe><infProt><dhRecbto>ontem</dhRecbto></infProt></protNFe></nfeProc>",
  };
  // Each case gets a fresh model and reader, so one failure cannot leave state for the next.
  for (const auto &xml : casos) {
    TNFe n;
    TNFeR r(n);
    r.Leitor().SetArquivo(xml);
    EXPECT_THROW(r.LerXml(), EConvertError) << xml;
  }
  // What was read before the failure stays.
  TNFe n;
  TNFeR r(n);
  r.Leitor().SetArquivo(
      Nota("<emit><xNome>EMPRESA</xNome></emit>"
           "<transp><retTransp><cMunFG>x</cMunFG></retTransp></transp>"));
  // Nothing is rolled back: emit, read before transp, still holds EMPRESA after the exception.
  EXPECT_THROW(r.LerXml(), EConvertError);
  EXPECT_EQ(n.Emit.xNome, "EMPRESA");
}

TEST(NFeRSetXMLString, LeOTextoComoBytes) {
  // SetXMLString reads the text as bytes and follows the declared ISO-8859-1 encoding. The single
  // byte C9 becomes the two-byte UTF-8 sequence C3 89 in the model.
  TNFe n;
  std::string xml = Nota("<emit><xNome>JOS\xC9</xNome></emit>");
  xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + xml;
  SetXMLString(n, xml);
  EXPECT_EQ(n.Emit.xNome, "JOS\xC3\x89");
}

}  // namespace
