/*
 * Exercises the TNFe fiscal-note model: the starting values of a new note and of each new list
 * item, and how the layout version is read and formatted. It also checks four-decimal Currency
 * rounding, the fuel description table, and deep copies made by Assign and by the copy
 * constructor. Finally it tests the owning list containers: New, Add, Insert, Delete and SetItem,
 * references that survive growth, and EListError on a bad index. NotaPreenchida fills every kind
 * of list, nested ones included, so that the copy tests can change a copy and then check that the
 * source is untouched.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <utility>

#include "nfe/model/NFe.h"

namespace {

// A note with something in every kind of list, nested lists included.
TNFe NotaPreenchida() {
  // Starts from the default note and fills one entry in each list, and three detail items.
  TNFe n;
  n.infNFe.ID = "NFe51211012345678000199650010000000011000000019";
  n.infNFe.SetVersao(4.0);
  n.Ide.natOp = "VENDA";
  n.Ide.tpAmb = taHomologacao;
  n.Ide.NFref.New().refNFe = "5121...";
  n.Emit.xNome = "EMITENTE";
  n.Emit.EnderEmit.xMun = "CUIABA";
  n.autXML.New().CNPJCPF = "11111111111";
  // Each item gets one DI holding one adi, so copies can be checked two list levels deep with a
  // distinct value per item, such as FAB1 to FAB3.
  for (int i = 1; i <= 3; ++i) {
    auto &d = n.Det.New();
    d.Prod.nItem = i;
    d.Prod.xProd = "PRODUTO " + std::to_string(i);
    d.Prod.qCom = Currency(i);
    d.Prod.vUnCom = 1.5 * i;
    auto &di = d.Prod.DI.New();
    di.nDi = "DI" + std::to_string(i);
    di.adi.New().cFabricante = "FAB" + std::to_string(i);
    d.Imposto.ICMS.CST = cst60;
    d.Imposto.ICMS.vBCSTRet = Currency(10.5);
  }
  auto &vol = n.Transp.Vol.New();
  vol.qVol = 2;
  vol.Lacres.New().nLacre = "L1";
  n.Transp.Reboque.New().placa = "ABC1234";
  n.Cobr.Dup.New().nDup = "001";
  auto &p = n.pag.New();
  p.tPag = fpCartaoCredito;
  p.vPag = Currency(20);
  // vTroco belongs to the pag collection itself, not to an item, so copying the collection must
  // carry it too.
  n.pag.vTroco = Currency(5);
  n.InfAdic.obsCont.New().xCampo = "CAMPO";
  n.InfAdic.obsFisco.New().xTexto = "TEXTO";
  n.InfAdic.procRef.New().nProc = "123";
  n.cana.fordia.New().dia = 3;
  n.cana.deduc.New().xDed = "DED";
  n.signature.DigestValue = "abc=";
  n.procNFe.nProt = "151210000000001";
  n.procNFe.cStat = 100;
  return n;
}

}  // namespace

TEST(NFeModel, FreshNoteHasTheStartingValues) {
  const TNFe n;
  // Only Emit and Dest addresses start with a country set; Retirada and Entrega start empty.
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(n.Ide.tpNF, tnEntrada);
  EXPECT_EQ(n.Ide.tpAmb, taProducao);
  EXPECT_EQ(n.Ide.tpEmis, teNormal);
  EXPECT_EQ(n.Ide.indPag, ipVista);
  EXPECT_EQ(n.Ide.indIntermed, iiSemOperacao);
  EXPECT_EQ(n.Ide.cNF, 0);
  EXPECT_EQ(n.Ide.dEmi, 0.0);
  EXPECT_EQ(n.Ide.natOp, "");
  EXPECT_EQ(n.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(n.Transp.modFrete, mfContaEmitente);
  EXPECT_EQ(n.Total.ISSQNtot.cRegTrib, RTISSMicroempresaMunicipal);
  EXPECT_TRUE(n.Total.ICMSTot.vNF.IsZero());
  EXPECT_EQ(n.Retirada.cPais, 0);
  EXPECT_EQ(n.Retirada.xPais, "");
  EXPECT_EQ(n.Entrega.cPais, 0);
  EXPECT_EQ(n.Det.Count(), 0);
  EXPECT_EQ(n.pag.Count(), 0);
  EXPECT_TRUE(n.pag.vTroco.IsZero());
  EXPECT_EQ(n.autXML.Count(), 0);
  EXPECT_EQ(n.Ide.NFref.Count(), 0);
  EXPECT_EQ(n.procNFe.cStat, 0);
  EXPECT_EQ(n.procNFe.tpAmb, taProducao);
  EXPECT_EQ(n.infNFe.ID, "");
}

TEST(NFeModel, NewItemsComeWithTheirGroupsAndStartingValues) {
  TNFe n;
  auto &d = n.Det.New();
  // A new item from New() comes with its nested groups already built and defaulted, so fields such
  // as comb.encerrante can be reached without creating them.
  EXPECT_EQ(d.Prod.indEscala, ieNenhum);
  EXPECT_EQ(d.Prod.IndTot, itSomaTotalNFe);
  EXPECT_EQ(d.Prod.vUnCom, 0.0);
  EXPECT_EQ(d.Prod.DI.Count(), 0);
  EXPECT_EQ(d.Prod.veicProd.tpOP, toVendaConcessionaria);
  EXPECT_EQ(d.Prod.comb.cProdANP, 0);
  EXPECT_EQ(d.Prod.comb.encerrante.nBico, 0);
  EXPECT_EQ(d.Imposto.ICMS.CST, cst00);
  EXPECT_EQ(d.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(d.Imposto.ICMS.orig, oeNacional);
  EXPECT_EQ(d.Imposto.ICMS.modBC, dbiMargemValorAgregado);
  EXPECT_EQ(d.Imposto.IPI.CST, ipi00);
  EXPECT_EQ(d.Imposto.PIS.CST, pis01);
  EXPECT_EQ(d.Imposto.COFINS.CST, cof01);
  EXPECT_EQ(d.Imposto.PISST.indSomaPISST, ispNenhum);
  EXPECT_EQ(d.Imposto.ISSQN.indISSRet, iirSim);
  EXPECT_TRUE(d.Imposto.vTotTrib.IsZero());

  auto &p = n.pag.New();
  EXPECT_EQ(p.indPag, ipNenhum);
  EXPECT_EQ(p.tPag, fpDinheiro);
  EXPECT_EQ(p.tpIntegra, tiNaoInformado);
  EXPECT_EQ(p.tBand, bcVisa);
  EXPECT_EQ(n.InfAdic.procRef.New().indProc, ipSEFAZ);
  EXPECT_EQ(n.Transp.Vol.New().Lacres.Count(), 0);
}

TEST(NFeModel, LayoutVersionReadsTwoWhenUnsetAndFormatsWithAPoint) {
  // In pt_BR the decimal separator is a comma. If that locale is not installed, setlocale fails
  // and the test runs in the current locale.
  std::setlocale(LC_ALL, "pt_BR.UTF-8");  // may be absent; output must not change
  TInfNFe inf;
  // With nothing stored, Versao reads 2.0 while VersaoArmazenada shows the raw 0.
  EXPECT_DOUBLE_EQ(inf.Versao(), 2.0);
  EXPECT_DOUBLE_EQ(inf.VersaoArmazenada(), 0.0);
  EXPECT_EQ(inf.VersaoStr(), "versao=\"2.00\"");
  struct Caso {
    double armazenada;
    double lida;
    const char *texto;
  };
  // Formatting always shows two decimals, so 3.1 gives "3.10". A stored -1 is not positive, so it
  // reads and formats as 2, just like the unset value.
  for (const auto &c : {Caso{4, 4, "versao=\"4.00\""}, Caso{3.1, 3.1, "versao=\"3.10\""},
                        Caso{3.0, 3.0, "versao=\"3.00\""}, Caso{-1, 2, "versao=\"2.00\""},
                        Caso{10.5, 10.5, "versao=\"10.50\""}}) {
    inf.SetVersao(c.armazenada);
    EXPECT_DOUBLE_EQ(inf.Versao(), c.lida) << c.armazenada;
    EXPECT_EQ(inf.VersaoStr(), c.texto) << c.armazenada;
  }
  // Restores the C locale so that later tests format as before.
  std::setlocale(LC_ALL, "C");
}

TEST(NFeModel, MoneyMembersKeepFourDecimalsTiesToEven) {
  TNFe n;
  auto &prod = n.Det.New().Prod;
  struct Caso {
    double entrada;
    std::int64_t bruto;
  };
  for (const auto &c :
       {Caso{1.23456, 12346}, Caso{1.23455, 12346}, Caso{1.23445, 12344}, Caso{-1.23455, -12346},
        Caso{-1.23445, -12344}, Caso{0.00005, 0}, Caso{0.00015, 2}, Caso{-0.00005, 0}}) {
    prod.vProd = c.entrada;
    EXPECT_EQ(prod.vProd.Raw(), c.bruto) << c.entrada;
  }
  // Parse applies the same rounding to text: "2.00005" gives 20000.5, which becomes 20000, and
  // "2.00015" becomes 20002.
  prod.qCom = *Currency::Parse("2.00005");
  EXPECT_EQ(prod.qCom.Raw(), 20000);
  prod.qCom = *Currency::Parse("2.00015");
  EXPECT_EQ(prod.qCom.Raw(), 20002);
}

TEST(NFeModel, FuelDescription) {
  TveicProd v;
  struct Caso {
    const char *tpComb;
    const char *descricao;
  };
  // A known code gives its two-digit form plus " - " and the name, so "2" becomes "02 - GASOLINA".
  // Unknown codes ("19", "99", "0"), the empty string and non-digits come back unchanged.
  for (const auto &c :
       {Caso{"02", "02 - GASOLINA"}, Caso{"2", "02 - GASOLINA"}, Caso{"1", "01 - ALCOOL"},
        Caso{"18", "18 - GASOLINA/ELETRICO"}, Caso{"11", "11 - VIDE/CAMPO/OBSERVACAO"},
        Caso{"99", "99"}, Caso{"19", "19"}, Caso{"0", "0"}, Caso{"", ""}, Caso{"XX", "XX"}}) {
    v.tpComb = c.tpComb;
    EXPECT_EQ(v.CombDescricao(), c.descricao) << '"' << c.tpComb << '"';
  }
}

TEST(NFeModel, CopyIsDeepAndIndependent) {
  const TNFe origem = NotaPreenchida();

  TNFe copia;
  // The copy holds one item before Assign, so a count of 3 afterwards shows that Assign replaced
  // the list rather than appended to it.
  copia.Det.New();  // Assign replaces what was there
  copia.Assign(origem);
  ASSERT_EQ(copia.Det.Count(), 3);
  EXPECT_EQ(copia.Det[1].Prod.xProd, "PRODUTO 2");
  EXPECT_EQ(copia.Det[2].Prod.DI[0].adi[0].cFabricante, "FAB3");
  EXPECT_EQ(copia.Det[0].Imposto.ICMS.CST, cst60);
  EXPECT_EQ(copia.pag.vTroco, Currency(5));
  EXPECT_EQ(copia.pag[0].tPag, fpCartaoCredito);
  EXPECT_EQ(copia.Transp.Vol[0].Lacres[0].nLacre, "L1");
  EXPECT_EQ(copia.signature.DigestValue, "abc=");
  EXPECT_EQ(copia.procNFe.nProt, "151210000000001");
  EXPECT_DOUBLE_EQ(copia.infNFe.Versao(), 4.0);

  // No object is shared.
  EXPECT_NE(&copia.Det[0], &origem.Det[0]);
  // Nested items are distinct objects too, not just the top-level ones.
  EXPECT_NE(&copia.Det[0].Prod.DI[0].adi[0], &origem.Det[0].Prod.DI[0].adi[0]);

  // After this Delete, copia.Det[0] and Det[1] hold copies of the source's items 2 and 3, which is
  // what the checks on origem.Det[1] and Det[2] below rely on.
  copia.Det.Delete(0);
  copia.Det[0].Prod.xProd = "ALTERADO";
  copia.Det[0].Prod.DI[0].adi.Clear();
  copia.Det[1].Prod.DI[0].adi[0].cFabricante = "OUTRO";
  copia.Transp.Vol[0].Lacres.New().nLacre = "L2";
  copia.pag.vTroco = Currency(0);
  copia.pag.Clear();
  copia.Ide.NFref.Clear();
  copia.InfAdic.obsCont[0].xCampo = "MUDOU";
  copia.cana.deduc.Delete(0);
  copia.procNFe.cStat = 101;

  ASSERT_EQ(origem.Det.Count(), 3);
  EXPECT_EQ(origem.Det[0].Prod.xProd, "PRODUTO 1");
  EXPECT_EQ(origem.Det[1].Prod.xProd, "PRODUTO 2");
  EXPECT_EQ(origem.Det[1].Prod.DI[0].adi.Count(), 1);
  EXPECT_EQ(origem.Det[2].Prod.DI[0].adi[0].cFabricante, "FAB3");
  EXPECT_EQ(origem.Transp.Vol[0].Lacres.Count(), 1);
  EXPECT_EQ(origem.pag.Count(), 1);
  EXPECT_EQ(origem.pag.vTroco, Currency(5));
  EXPECT_EQ(origem.Ide.NFref.Count(), 1);
  EXPECT_EQ(origem.InfAdic.obsCont[0].xCampo, "CAMPO");
  EXPECT_EQ(origem.cana.deduc.Count(), 1);
  EXPECT_EQ(origem.procNFe.cStat, 100);
}

TEST(NFeModel, CopyConstructionAndGroupAssignAreDeepToo) {
  TNFe origem = NotaPreenchida();
  // The copy constructor is deep too: later changes and a Clear on the source leave the copy's
  // items and their DI lists intact.
  TNFe copia(origem);
  origem.Det[0].Prod.DI[0].nDi = "MUDOU NA ORIGEM";
  origem.Det.Clear();
  ASSERT_EQ(copia.Det.Count(), 3);
  EXPECT_EQ(copia.Det[0].Prod.DI[0].nDi, "DI1");

  TDetCollectionItem item;
  // Assign on a single item copies its nested lists, so clearing the source item's DI does not
  // empty the copy.
  item.Assign(copia.Det[2]);
  copia.Det[2].Prod.DI.Clear();
  EXPECT_EQ(item.Prod.DI.Count(), 1);
  EXPECT_EQ(item.Prod.xProd, "PRODUTO 3");

  TpagCollection pagamentos;
  // Assigning a whole collection carries vTroco along with the items.
  pagamentos.Assign(copia.pag);
  EXPECT_EQ(pagamentos.Count(), 1);
  EXPECT_EQ(pagamentos.vTroco, Currency(5));

  // Self-assignment must not clear the lists before copying them, or the note would lose all its
  // items.
  copia.Assign(copia);  // assigning a note to itself keeps it
  EXPECT_EQ(copia.Det.Count(), 3);
}

TEST(FiscalObjectList, OwnsItemsAndKeepsReferencesValid) {
  TDetCollection lista;
  auto &primeiro = lista.New();
  primeiro.Prod.cProd = "A";
  // Add and New both append and return the new item. After 100 appends, lista[0] still has the
  // same address, so each item keeps its own storage when the list grows.
  for (int i = 0; i < 100; ++i) lista.Add().Prod.nItem = i;
  EXPECT_EQ(primeiro.Prod.cProd, "A");  // still the same object after growth
  EXPECT_EQ(&lista[0], &primeiro);
  EXPECT_EQ(lista.Count(), 101);

  // Insert(1) shifts the old item at index 1 (nItem 0) to index 2. Insert(Count()) appends at the
  // end, which is the highest index Insert accepts.
  auto &inserido = lista.Insert(1);
  inserido.Prod.cProd = "B";
  EXPECT_EQ(lista.Items(1).Prod.cProd, "B");
  EXPECT_EQ(lista.GetItem(2).Prod.nItem, 0);
  lista.Insert(lista.Count()).Prod.cProd = "FIM";
  EXPECT_EQ(lista[lista.Count() - 1].Prod.cProd, "FIM");

  TDetCollectionItem modelo;
  modelo.Prod.cProd = "C";
  // SetItem copies the model, so changing modelo afterwards does not reach the list.
  lista.SetItem(0, modelo);
  EXPECT_EQ(lista[0].Prod.cProd, "C");
  modelo.Prod.cProd = "D";
  EXPECT_EQ(lista[0].Prod.cProd, "C");

  // Deleting item C at index 0 makes the item inserted as B the first one.
  lista.Delete(0);
  EXPECT_EQ(lista[0].Prod.cProd, "B");
  int visitados = 0;
  // Iterating the list as const visits each item once, so the tally equals Count.
  for (const auto &item : std::as_const(lista)) visitados += item.Prod.nItem >= 0 ? 1 : 0;
  EXPECT_EQ(visitados, lista.Count());
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0);
  EXPECT_TRUE(lista.Empty());
}

TEST(FiscalObjectList, IndexOutOfRangeIsAnOrdinaryError) {
  TDupCollection lista;
  lista.New();
  struct Caso {
    const char *operacao;
    std::function<void()> f;
  };
  // With one item, valid indexes are 0 for Items, operator[] and Delete, and 0 to 1 for Insert.
  // Each of these calls falls outside that range.
  const Caso casos[] = {{"Items(1)", [&] { lista.Items(1); }},
                        {"[-1]", [&] { lista[-1]; }},
                        {"Delete(1)", [&] { lista.Delete(1); }},
                        {"Insert(2)", [&] { lista.Insert(2); }},
                        {"Insert(-1)", [&] { lista.Insert(-1); }}};
  for (const auto &c : casos) EXPECT_THROW(c.f(), EListError) << c.operacao;
  try {
    lista.Items(5);
    FAIL();
  } catch (const std::exception &e) {
    // The message is Portuguese and shows the bad index in parentheses.
    EXPECT_STREQ(e.what(), "Índice de lista fora dos limites (5)");
  }
  // A refused call leaves the list unchanged.
  EXPECT_EQ(lista.Count(), 1);
}
