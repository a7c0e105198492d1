// The writer's groups after the items, infNFeSupl and the stored signature.

#include <gtest/gtest.h>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "nfe/xml/NFeR.h"

using namespace nfewteste;

namespace {

// Appends one entry to an observation list (obsCont or obsFisco) and fills both its field name and
// its text, so each test can build the list in a chosen order.
void Obs(TFiscalObjectList<TObsCollectionItem> &lista, const char *xCampo, const char *xTexto) {
  auto &obs = lista.New();
  obs.xCampo = xCampo;
  obs.xTexto = xTexto;
}

using NFeWTotais = TTesteEscritor;

// With every total reset, ICMSTot is still written in full with each required field as 0.00; the
// monophasic fields, ISSQNtot and retTrib are all left out.
TEST_F(NFeWTotais, TotaisZeradosEscrevemSoOsObrigatorios) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.Total = TTotal();
  nota.Total.ISSQNtot.dCompet = EncodeDate(2026, 12, 1);  // alone it triggers nothing
  // The expected string ends at </ICMSTot></total>, which proves a lone competence date does not
  // open an ISSQNtot group.
  TNFeW w(nota);
  const std::string total = Elemento(Gerar(w), "total");
  EXPECT_EQ(total,
            "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
            "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
            "<vFCPSTRet>0.00</vFCPSTRet><vProd>0.00</vProd><vFrete>0.00</vFrete>"
            "<vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
            "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
            "<vOutro>0.00</vOutro><vNF>0.00</vNF></ICMSTot></total>");
}

// The four monophasic fields go between vFCPSTRet and vProd, with two decimals each: M("1000.5")
// is written as 1000.50 and the integer 1470 as 1470.00.
TEST_F(NFeWTotais, TotaisDoICMSMonofasicoSoQuandoHa) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  TICMSTot &t = nota.Total.ICMSTot;
  t.qBCMono = M("1000.5");
  t.vICMSMono = 1470;
  t.qBCMonoRet = 40;
  t.vICMSMonoRet = M("58.8");
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("<vFCPSTRet>0.00</vFCPSTRet><qBCMono>1000.50</qBCMono>"
                     "<vICMSMono>1470.00</vICMSMono><qBCMonoRet>40.00</qBCMonoRet>"
                     "<vICMSMonoRet>58.80</vICMSMonoRet><vProd>"),
            std::string::npos);
  // ValidarNFe returning an empty string is what these tests take as the generated text passing
  // the schema check.
  EXPECT_EQ(ValidarNFe(xml), "");
  TNFe lida;
  // Reading the text back checks the round trip: the written values come back equal, and
  // qBCMonoReten, which was never set or written, stays zero.
  SetXMLString(lida, xml);
  EXPECT_EQ(lida.Total.ICMSTot.qBCMono, t.qBCMono);
  EXPECT_EQ(lida.Total.ICMSTot.vICMSMonoRet, t.vICMSMonoRet);
  EXPECT_TRUE(lida.Total.ICMSTot.qBCMonoReten.IsZero());
}

// Service totals and retentions follow </ICMSTot> in that order; dCompet is written as a
// year-month-day date and RTISSMEEPP as 6, and the test expects no alert at all.
TEST_F(NFeWTotais, ServicosERetencoes) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Total.ISSQNtot.vServ = 100;
  nota.Total.ISSQNtot.vISS = 5;
  nota.Total.ISSQNtot.dCompet = EncodeDate(2026, 12, 1);
  nota.Total.ISSQNtot.cRegTrib = RTISSMEEPP;
  nota.Total.retTrib.vRetPIS = M("0.65");
  nota.Total.retTrib.vIRRF = M("1.5");
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("</ICMSTot><ISSQNtot><vServ>100.00</vServ><vISS>5.00</vISS>"
                     "<dCompet>2026-12-01</dCompet><cRegTrib>6</cRegTrib></ISSQNtot>"
                     "<retTrib><vRetPIS>0.65</vRetPIS><vIRRF>1.50</vIRRF></retTrib></total>"),
            std::string::npos);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  EXPECT_EQ(ValidarNFe(xml), "");
}

TEST_F(NFeWTotais, TransporteDaNFCeSoComModalidade) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "transp"), "<transp><modFrete>9</modFrete></transp>");
}

TEST_F(NFeWTotais, InscricaoDaTransportadora) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {" ISENTO ", "<IE>ISENTO</IE>"}, {"110.042.490.114", "<IE>110042490114</IE>"}};
  for (const auto &[ie, esperado] : casos) {
    TNFe nota = notasteste::NFeSTIPIInterestadual();
    nota.Transp.Transporta.IE = ie;
    TNFeW w(nota);
    EXPECT_NE(Elemento(Gerar(w), "transporta").find(esperado), std::string::npos) << ie;
  }
}

// Setting only pICMSRet is enough to write the whole retTransp group; the unset required fields
// still appear (CFOP as an empty tag, cMunFG as 0), and each of them raises two alerts.
TEST_F(NFeWTotais, RetencaoDoTransporteEscreveTodosOsCampos) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Transp.retTransp.pICMSRet = 12;
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "retTransp"),
            "<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>12.00</pICMSRet>"
            "<vICMSRet>0.00</vICMSRet><CFOP/><cMunFG>0</cMunFG></retTransp>");
  EXPECT_TRUE(TemAlerta(w, "ID:X16/CFOP(CFOP) - Nenhum valor informado."));
  EXPECT_TRUE(TemAlerta(w, "ID:X16/CFOP(CFOP) - Conteúdo inválido."));
  EXPECT_TRUE(TemAlerta(w,
                        "ID:X17/cMunFG(Código do Município FG) - Tamanho menor que o mínimo "
                        "permitido [0]."));
  EXPECT_TRUE(TemAlerta(w, "ID:X17/cMunFG(Código do Município FG) - Conteúdo inválido."));
}

// Six trailers are all written even though the limit is five, and exactly two alerts result: the
// count alert first, then the bad UF "XX" of the first trailer.
TEST_F(NFeWTotais, VeiculoEReboques) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Transp.veicTransp.placa = "ABC1D23";
  nota.Transp.veicTransp.UF = "SP";
  nota.Transp.veicTransp.RNTC = "12345678";
  for (int i = 0; i < 6; ++i) {
    auto &r = nota.Transp.Reboque.New();
    r.placa = "REB000" + std::to_string(i);
  }
  // Only the first trailer gets an invalid UF, so that the second alert can be tied to a trailer's
  // own field.
  nota.Transp.Reboque[0].UF = "XX";
  TNFeW w(nota);
  const std::string transp = Elemento(Gerar(w), "transp");
  EXPECT_NE(transp.find("</transporta><veicTransp><placa>ABC1D23</placa><UF>SP</UF>"
                        "<RNTC>12345678</RNTC></veicTransp><reboque><placa>REB0000</placa>"
                        "<UF>XX</UF></reboque>"),
            std::string::npos)
      << transp;
  EXPECT_EQ(Elementos(transp, "reboque").size(), 6u);
  // The count alert comes before the trailers' own alerts.
  ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 2u) << Alertas(w);
  EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:X22/reboque(Reboque) - Número de ocorrências "
                                             "maior que o máximo permitido - Máximo 5."),
            std::string::npos);
  EXPECT_NE(w.Gerador.ListaDeAlertas[1].find("ID:X24/UF(Sigla da UF) - Conteúdo inválido."),
            std::string::npos);
}

// vagao and balsa are written right after transporta and before vol, with no veicTransp group in
// between.
TEST_F(NFeWTotais, VagaoEBalsa) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Transp.vagao = "VAG-1";
  nota.Transp.balsa = "BAL-2";
  TNFeW w(nota);
  EXPECT_NE(Gerar(w).find("</transporta><vagao>VAG-1</vagao><balsa>BAL-2</balsa><vol>"),
            std::string::npos);
}

// With the invoice reset to its defaults, the fat group is left out, but the fixture's two
// duplicates are still written inside cobr.
TEST_F(NFeWTotais, CobrancaSoComDuplicatas) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Cobr.Fat = TFat();
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "cobr"),
            "<cobr><dup><nDup>001</nDup><dVenc>2027-01-09</dVenc><vDup>421.26</vDup></dup>"
            "<dup><nDup>002</nDup><dVenc>2027-02-08</dVenc><vDup>421.26</vDup></dup></cobr>");
}

// With CamposFatObrigatorios on (the default), nFat is written as an empty tag with an alert, and
// vOrig and vDesc as 0.00; turning it off leaves only vLiq.
TEST_F(NFeWTotais, FaturaComCamposObrigatoriosOuNao) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Cobr = TCobr();
  nota.Cobr.Fat.vLiq = 10;
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "cobr"),
            "<cobr><fat><nFat/><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>10.00</vLiq></fat>"
            "</cobr>");
  EXPECT_TRUE(TemAlerta(w, "ID:Y03/nFat(Número da fatura) - Nenhum valor informado."));
  // The same writer is run again after the option changes; the empty alert list shows that each
  // run starts without the previous run's alerts.
  w.Opcoes.CamposFatObrigatorios = false;
  EXPECT_EQ(Elemento(Gerar(w), "cobr"), "<cobr><fat><vLiq>10.00</vLiq></fat></cobr>");
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
}

// A duplicate that has only a value gets empty nDup and dVenc tags and alerts under the default
// version; after SetVersao(3.10) both tags are dropped.
TEST_F(NFeWTotais, DuplicataSemNumeroEDataPelaVersao) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  nota.Cobr = TCobr();
  nota.Cobr.Dup.New().vDup = 10;
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "cobr"),
            "<cobr><dup><nDup/><dVenc/><vDup>10.00</vDup></dup></cobr>");
  EXPECT_TRUE(TemAlerta(w, "ID:Y08/nDup(Número da duplicata) - Nenhum valor informado."));
  EXPECT_TRUE(TemAlerta(w, "ID:Y09/dVenc(Data de vencimento) - Nenhum valor informado."));
  // The version is changed on the note after the writer was built, which works because the writer
  // reads the note on every generation.
  nota.infNFe.SetVersao(3.10);
  EXPECT_EQ(Elemento(Gerar(w), "cobr"), "<cobr><dup><vDup>10.00</vDup></dup></cobr>");
}

// The fixture starts with two duplicates, so copying the first one 118 times gives exactly 120
// with no alert; one more makes 121, which are all written with the limit alert.
TEST_F(NFeWTotais, MaisDe120Duplicatas) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  for (int i = 0; i < 118; ++i) nota.Cobr.Dup.New().Assign(nota.Cobr.Dup[0]);
  TNFeW w(nota);
  Gerar(w);
  EXPECT_FALSE(TemAlerta(w, "Máximo 120"));
  nota.Cobr.Dup.New().Assign(nota.Cobr.Dup[0]);
  EXPECT_EQ(Elementos(Gerar(w), "dup").size(), 121u);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:Y07/dup(Numero do item) - Número de ocorrências maior que o "
                        "máximo permitido - Máximo 120."));
}

// Cash 30.00 and card 20.00 each get their own detPag; vTroco 5.00 follows the last one, and the
// card payment carries a card group holding only tpIntegra.
TEST_F(NFeWTotais, PagamentoEmDinheiroECartaoComTroco) {
  TNFe nota = notasteste::NFCeCartaoComTroco();
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "pag"),
            "<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>30.00</vPag></detPag>"
            "<detPag><indPag>0</indPag><tPag>03</tPag><vPag>20.00</vPag><card>"
            "<tpIntegra>2</tpIntegra></card></detPag><vTroco>5.00</vTroco></pag>");
}

// Each case changes only the third payment of the fixture and compares that payment's card group:
// card payments get one when integration or a CNPJ is set, and cash never does.
TEST_F(NFeWTotais, GrupoDoCartao) {
  struct Caso {
    const char *Nome;
    TpcnFormaPagamento Forma;
    TtpIntegra Integracao;
    std::string CNPJ;
    std::string Card;  // expected card group ("" for none)
  };
  const std::vector<Caso> casos = {
      {"credito sem integracao informada", fpCartaoCredito, tiNaoInformado, "", ""},
      {"dinheiro nunca", fpDinheiro, tiPagIntegrado, "09876543000141", ""},
      {"debito integrado completo", fpCartaoDebito, tiPagIntegrado, "09876543000141",
       "<card><tpIntegra>1</tpIntegra><CNPJ>09876543000141</CNPJ><tBand>02</tBand>"
       "<cAut>A1B2C3</cAut></card>"},
      {"credito so com CNPJ", fpCartaoCredito, tiNaoInformado, "09876543000141",
       "<card><tpIntegra/><CNPJ>09876543000141</CNPJ><tBand>02</tBand><cAut>A1B2C3</cAut>"
       "</card>"},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFCeVariosPagamentos();
    auto &p = nota.pag[2];
    p.tPag = c.Forma;
    p.tpIntegra = c.Integracao;
    p.CNPJ = c.CNPJ;
    TNFeW w(nota);
    // Elementos returns the detPag groups in order, so index 2 is the payment changed above;
    // Elemento returns "" when that payment has no card group.
    EXPECT_EQ(Elemento(Elementos(Gerar(w), "detPag")[2], "card"), c.Card) << c.Nome;
  }
}

// Even an empty payment list still writes the pag group, holding only vTroco.
TEST_F(NFeWTotais, ListaDePagamentosVaziaAindaEscrevePag) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.pag.Clear();
  nota.pag.vTroco = 5;
  TNFeW w(nota);
  EXPECT_EQ(Elemento(Gerar(w), "pag"), "<pag><vTroco>5.00</vTroco></pag>");
}

// One payment from the fixture plus 100 copies makes 101, and every one is written; the limit
// alert for pag is expected as the last alert in the list.
TEST_F(NFeWTotais, MaisDe100Pagamentos) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  for (int i = 0; i < 100; ++i) nota.pag.New().Assign(nota.pag[0]);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_EQ(Elementos(xml, "detPag").size(), 101u);
  ASSERT_FALSE(w.Gerador.ListaDeAlertas.empty());
  EXPECT_NE(w.Gerador.ListaDeAlertas.back().find("ID:YA01/pag() - Número de ocorrências maior que "
                                                 "o máximo permitido - Máximo 100."),
            std::string::npos)
      << Alertas(w);
}

// With an intermediary set for an internet sale, infIntermed is written between pag and infAdic,
// and the note still passes the schema check.
TEST_F(NFeWTotais, Intermediador) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  nota.Ide.indIntermed = iiOperacaoComIntermediador;
  nota.Ide.indPres = pcInternet;
  nota.infIntermed.CNPJ = "19131243000197";
  nota.infIntermed.idCadIntTran = "LOJA-EXEMPLO";
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("</pag><infIntermed><CNPJ>19131243000197</CNPJ>"
                     "<idCadIntTran>LOJA-EXEMPLO</idCadIntTran></infIntermed><infAdic>"),
            std::string::npos);
  EXPECT_EQ(ValidarNFe(xml), "");
}

// Field names in obsCont keep their trailing blank, but in obsFisco the blank is trimmed; & and
// the double quote are escaped inside the attribute.
TEST_F(NFeWTotais, ObservacoesDoContribuinteEDoFisco) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  auto &obs = nota.InfAdic.obsCont;
  obs.Clear();
  Obs(obs, "Campo com espaco ", "texto 1");
  // The 20-character name passes while the 21-character one raises the "too long" alert; the empty
  // name raises the "no value" alert, which gives exactly two alerts, in list order.
  Obs(obs, "UmCampoDeVinteEUmCar", "texto 2");
  Obs(obs, "UmCampoDeVinteEUmChar", "texto 3");
  Obs(obs, "", "texto 4");
  Obs(obs, "A&B\"C", "texto 5");
  Obs(nota.InfAdic.obsFisco, "Campo com espaco ", "fisco");
  TNFeW w(nota);
  const std::string infAdic = Elemento(Gerar(w), "infAdic");
  EXPECT_NE(infAdic.find("<obsCont xCampo=\"Campo com espaco \"><xTexto>texto 1</xTexto></obsCont>"
                         "<obsCont xCampo=\"UmCampoDeVinteEUmCar\"><xTexto>texto 2</xTexto>"
                         "</obsCont><obsCont xCampo=\"UmCampoDeVinteEUmChar\"><xTexto>texto 3"
                         "</xTexto></obsCont><obsCont xCampo=\"\"><xTexto>texto 4</xTexto>"
                         "</obsCont><obsCont xCampo=\"A&amp;B&quot;C\"><xTexto>texto 5</xTexto>"
                         "</obsCont><obsFisco xCampo=\"Campo com espaco\"><xTexto>fisco</xTexto>"
                         "</obsFisco></infAdic>"),
            std::string::npos)
      << infAdic;
  // Alerts inside obsCont name infAdic as the innermost group.
  EXPECT_EQ(w.Gerador.ListaDeAlertas,
            (std::vector<std::string>{
                "TAG:<infAdic> ID:ZO5/xCampo(Identificação do Campo) - Tamanho maior que o máximo "
                "permitido.",
                "TAG:<infAdic> ID:ZO5/xCampo(Identificação do Campo) - Nenhum valor informado."}));
}

// Ten obsFisco entries raise no alert; adding an eleventh and generating again raises the limit
// alert for a maximum of 10.
TEST_F(NFeWTotais, MaisDeDezObservacoes) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  for (int i = 0; i < 10; ++i) Obs(nota.InfAdic.obsFisco, "Campo", "texto");
  TNFeW w(nota);
  Gerar(w);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty());
  Obs(nota.InfAdic.obsFisco, "Campo", "texto");
  Gerar(w);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:Z07/obsFisco(Observações de interesse do fisco) - Número de "
                        "ocorrências maior que o máximo permitido - Máximo 10."));
}

// procRef comes after obsCont inside infAdic, and indProc ipSEFAZ is written as 0; exporta and
// then the fixture's compra follow infAdic, ahead of infRespTec.
TEST_F(NFeWTotais, ProcessoReferenciadoExportacaoECompra) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  {
    auto &proc = nota.InfAdic.procRef.New();
    proc.nProc = "PROC-2026-1";
    proc.indProc = ipSEFAZ;
  }
  nota.exporta.UFSaidaPais = "SP";
  nota.exporta.xLocExporta = "PORTO DE SANTOS";
  nota.exporta.xLocDespacho = "RECINTO ALFANDEGADO";
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_NE(xml.find("</obsCont><procRef><nProc>PROC-2026-1</nProc><indProc>0</indProc>"
                     "</procRef></infAdic><exporta><UFSaidaPais>SP</UFSaidaPais>"
                     "<xLocExporta>PORTO DE SANTOS</xLocExporta><xLocDespacho>RECINTO ALFANDEGADO"
                     "</xLocDespacho></exporta><compra><xPed>4521</xPed><xCont>CT-2026/88</xCont>"
                     "</compra><infRespTec>"),
            std::string::npos);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  EXPECT_EQ(ValidarNFe(xml), "");
}

// The amounts agree with each other: 31 days × 10.5 = 325.5 for qTotMes, 325.5 + 1000 = 1325.5 for
// qTotGer, and 5000 − 12.3 = 4987.7 for vLiqFor.
TEST_F(NFeWTotais, Cana) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  TCana &c = nota.cana;
  c.safra = "2026/2027";
  c.ref = "12/2026";
  for (int d = 1; d <= 31; ++d) {
    auto &dia = c.fordia.New();
    dia.dia = d;
    dia.qtde = M("10.5");
  }
  c.qTotMes = 325.5;
  c.qTotAnt = 1000;
  c.qTotGer = 1325.5;
  auto &deducao = c.deduc.New();
  deducao.xDed = "TAXA";
  deducao.vDed = M("12.3");
  c.vFor = 5000;
  c.vTotDed = M("12.3");
  c.vLiqFor = M("4987.7");
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
  const std::string cana = Elemento(xml, "cana");
  // Quantities such as qtde and qTot* are written with ten decimals, while money values such as
  // vDed and vFor use two; the day is the dia attribute of forDia.
  EXPECT_NE(cana.find("<cana><safra>2026/2027</safra><ref>12/2026</ref><forDia dia=\"1\">"
                      "<qtde>10.5000000000</qtde></forDia>"),
            std::string::npos)
      << cana;
  EXPECT_NE(cana.find("</forDia><qTotMes>325.5000000000</qTotMes><qTotAnt>1000.0000000000"
                      "</qTotAnt><qTotGer>1325.5000000000</qTotGer><deduc><xDed>TAXA</xDed>"
                      "<vDed>12.30</vDed></deduc><vFor>5000.00</vFor><vTotDed>12.30</vTotDed>"
                      "<vLiqFor>4987.70</vLiqFor></cana>"),
            std::string::npos)
      << cana;
  EXPECT_EQ(ValidarNFe(xml), "");

  // A 32nd day is added after the valid run, so the only difference is the count going over the
  // limit of 31.
  auto &extra = c.fordia.New();
  extra.dia = 32;
  extra.qtde = 1;
  Gerar(w);
  EXPECT_TRUE(TemAlerta(w,
                        "ID:ZC04/forDia(Grupo de Fornecimento diário de cana) - Número de "
                        "ocorrências maior que o máximo permitido - Máximo 31."));
}

// An IdCSRT alone does not add idCSRT or hashCSRT; both appear only once CSRT is set, with the id
// padded to two digits ("01").
TEST_F(NFeWTotais, ResponsavelTecnicoEHashDoCSRT) {
  TNFe nota = notasteste::NFeSTIPIInterestadual();
  TNFeW w(nota);
  w.IdCSRT = 1;
  EXPECT_EQ(Elemento(Gerar(w), "infRespTec"),
            "<infRespTec><CNPJ>33445566000186</CNPJ><xContato>SUPORTE DO SISTEMA</xContato>"
            "<email>suporte@exemplo.com.br</email><fone>1140040000</fone></infRespTec>");
  w.CSRT = notasteste::CSRTTeste;
  // SHA-1 of the CSRT followed by the key, in Base64 (computed independently).
  EXPECT_EQ(Elemento(Gerar(w), "infRespTec"),
            "<infRespTec><CNPJ>33445566000186</CNPJ><xContato>SUPORTE DO SISTEMA</xContato>"
            "<email>suporte@exemplo.com.br</email><fone>1140040000</fone><idCSRT>01</idCSRT>"
            "<hashCSRT>O1w00ssgehOORkDck2LCbc9L9iA=</hashCSRT></infRespTec>");
  // The model's own values are not used, and the secret never appears.
  nota.infRespTec.hashCSRT = "outro";
  // The CSRT itself is never written, and the model's own hashCSRT ("outro") is ignored in favour
  // of the computed hash.
  EXPECT_EQ(Gerar(w).find(notasteste::CSRTTeste), std::string::npos);
  EXPECT_EQ(Gerar(w).find("outro"), std::string::npos);

  // Once the technical contact's CNPJ is emptied, the whole infRespTec group is left out.
  nota.infRespTec.CNPJ = "";
  EXPECT_EQ(Elemento(Gerar(w), "infRespTec"), "");
}

// QR codes that use the p= parameter are written as they are, while the older query form is
// wrapped in CDATA; urlChave follows in every case.
TEST_F(NFeWTotais, QRCodeEURLDeConsulta) {
  const std::string base = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode";
  struct Caso {
    const char *Nome;
    std::string QRCode;
    std::string Esperado;
    std::string Alerta;
  };
  const std::string p =
      base + "?p=35261211222333000181650010000005039405961242|2|2|1|" + std::string(40, 'F');
  const std::string antigo = base +
                             "?chNFe=35261211222333000181650010000005039405961242&nVersao=100"
                             "&tpAmb=2&cIdToken=000001&cHashQRCode=" +
                             std::string(40, 'A');
  // base plus "?p=" plus (90 − base.size() − 3) ones is exactly 90 characters long, which is short
  // enough to raise the minimum-length alert while the text is still written.
  const std::string curto = base + "?p=" + std::string(90 - base.size() - 3, '1');
  const std::vector<Caso> casos = {
      {"formato 2.00 como esta", p, "<qrCode>" + p + "</qrCode>", ""},
      {"formato 1.00 em CDATA", antigo, "<qrCode><![CDATA[" + antigo + "]]></qrCode>", ""},
      {"curto", curto, "<qrCode>" + curto + "</qrCode>",
       "ID:ZX02/qrCode(Texto com o QR-Code impresso no DANFE NFC-e.) - Tamanho menor que o "
       "mínimo permitido [" +
           curto + "]."},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFCeCartaoComTroco();
    nota.infNFeSupl.qrCode = c.QRCode;
    TNFeW w(nota);
    const std::string supl = Elemento(Gerar(w), "infNFeSupl");
    EXPECT_EQ(supl, "<infNFeSupl>" + c.Esperado +
                        "<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"
                        "</urlChave></infNFeSupl>")
        << c.Nome;
    if (c.Alerta.empty()) {
      EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << c.Nome << "\n" << Alertas(w);
    } else {
      EXPECT_TRUE(TemAlerta(w, c.Alerta)) << c.Nome << "\n" << Alertas(w);
    }
  }
}

// Each row gives an option, whether the note carries a signature, and whether a Signature group is
// expected; taSempre writes one even for a note that is not signed.
TEST_F(NFeWTotais, AssinaturaConformeAOpcao) {
  struct Caso {
    TpcnTagAssinatura Opcao;
    bool Assinada;
    bool Escreve;
  };
  const std::vector<Caso> casos = {
      {taSomenteSeAssinada, false, false},
      {taSomenteSeAssinada, true, true},
      {taNunca, true, false},
      {taSempre, false, true},
      {taSomenteParaNaoAssinada, false, true},
      {taSomenteParaNaoAssinada, true, false},
  };
  for (const auto &c : casos) {
    TNFe nota = notasteste::NFCeCartaoComTroco();
    if (c.Assinada) notasteste::AssinaturaFicticia(nota);
    TNFeW w(nota);
    w.Opcoes.GerarTagAssinatura = c.Opcao;
    const std::string xml = Gerar(w);
    EXPECT_EQ(xml.find("<Signature") != std::string::npos, c.Escreve)
        << c.Opcao << " " << c.Assinada;
    // The signature's own empty values are not the note's alerts.
    EXPECT_TRUE(w.Gerador.ListaDeAlertas.empty()) << Alertas(w);
    if (c.Escreve) {
      EXPECT_NE(xml.find("</infNFeSupl><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
                std::string::npos);
      // "</Signature></NFe>" is 12 + 6 = 18 characters long, so this checks that the signature
      // closes the document.
      EXPECT_EQ(xml.substr(xml.size() - 18), "</Signature></NFe>");
    }
  }
}

// The stored digest, signature value and certificate are written verbatim inside a fixed
// SignedInfo template.
TEST_F(NFeWTotais, TextoDaAssinaturaGuardada) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  nota.signature.DigestValue = "GDdWdZSz0vEQL05tjKvK6QgnRmU=";
  nota.signature.SignatureValue = "c2lnbmF0dXJl";
  nota.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  TNFeW w(nota);
  const std::string xml = Gerar(w);
  // The key is the infNFe ID without its first three characters; the Reference URI is "#NFe" plus
  // that key.
  const std::string chave = nota.infNFe.ID.substr(3);
  EXPECT_EQ(
      Elemento(xml, "Signature"),
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
      "<Reference URI=\"#NFe" +
          chave +
          "\"><Transforms>"
          "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
          "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
          "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
          "<DigestValue>GDdWdZSz0vEQL05tjKvK6QgnRmU=</DigestValue></Reference></SignedInfo>"
          "<SignatureValue>c2lnbmF0dXJl</SignatureValue><KeyInfo><X509Data>"
          "<X509Certificate>Y2VydGlmaWNhZG8=</X509Certificate></X509Data></KeyInfo>"
          "</Signature>");
  // The writer also stores that URI back into the note's signature.
  EXPECT_EQ(nota.signature.URI, "#NFe" + chave);
  // Without infNFeSupl the signature follows infNFe.
  EXPECT_NE(xml.find("</infNFe><Signature"), std::string::npos);
}

// Changing the digest, or the number that makes up the key, changes the written signature; the new
// URI holds the number padded to nine digits (000000777).
TEST_F(NFeWTotais, AssinaturaNovaOuChaveNovaReescrevemOGrupo) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  const std::string primeira = Elemento(Gerar(w), "Signature");
  nota.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string segunda = Elemento(Gerar(w), "Signature");
  EXPECT_NE(segunda, primeira);
  EXPECT_NE(segunda.find("<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue>"),
            std::string::npos);
  nota.Ide.nNF = 777;
  const std::string terceira = Elemento(Gerar(w), "Signature");
  EXPECT_NE(terceira.find("<Reference URI=\"" + nota.signature.URI + "\">"), std::string::npos);
  EXPECT_NE(nota.signature.URI.find("000000777"), std::string::npos);
  w.Opcoes.GerarTagAssinatura = taNunca;
  EXPECT_EQ(Elemento(Gerar(w), "Signature"), "");
}

// With indentation on, lines end in CRLF and each level adds three blanks; a second run must give
// the same text, and the indented result must still pass the schema check.
TEST_F(NFeWTotais, AssinaturaComIdentacao) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.Gerador.Opcoes.IdentarXML = true;
  const std::string xml = Gerar(w);
  // Every line of the signature is indented within it, and a second run
  // indents the same way.
  const std::string assinatura = xml.substr(xml.find("<Signature"));
  EXPECT_NE(assinatura.find("\r\n   <SignedInfo>\r\n      <CanonicalizationMethod"),
            std::string::npos)
      << assinatura;
  EXPECT_EQ(Gerar(w), xml);
  EXPECT_EQ(ValidarNFe(xml), "");
}

}  // namespace
