// Notes rebuilt from real POS databases (a Firebird embedded file and SQLite
// through the SQLite3 ODBC driver) and rejected notes repaired from them.
// Every demo sale, under both tax regimes, must become a note that signs,
// passes the official schema (libxml2 and xmllint) and xmlsec1, and whose
// written totals are the sums of its written items.
#include <gtest/gtest.h>

#include <QSqlRecord>
#include <memory>
#include <vector>

#include "AmbienteTeste.h"
#include "NotaArquivoTestUtil.h"
#include "TestSupport.h"
#include "app/Comunicador.h"
#include "app/MontagemNFCe.h"
#include "app/RegrasNFCe.h"
#include "nfe/model/StrUtils.h"

namespace {

namespace fs = std::filesystem;
using apptest::TBanco;
using apptest::TMotor;

enum class TRegime { Simples, Normal };

// The demo issuer's certificate (CNPJ 12345678000195).
const nfetest::TestCertificate &CertificadoDemo() {
  static const nfetest::TestCA ca;
  static const nfetest::TestCertificate cert = ca.Issue(nfetest::PedidoEmpresa());
  return cert;
}

Currency M(const char *texto) {
  return *Currency::Parse(texto);
}

std::vector<std::string> Separar(const std::string &texto) {
  std::vector<std::string> partes;
  std::size_t a = 0;
  for (std::size_t b = texto.find(','); b != std::string::npos; b = texto.find(',', a)) {
    partes.push_back(texto.substr(a, b - a));
    a = b + 1;
  }
  partes.push_back(texto.substr(a));
  return partes;
}

class MontagemNFCeTest : public ::testing::TestWithParam<TMotor> {
protected:
  // The demo database (in the given regime), the communicator started on it
  // and an NF-e component set up as the communicator's with the demo
  // issuer's certificate and the official schemas.
  void Preparar(TRegime regime) {
    const std::string normal =
        regime == TRegime::Normal
            ? testsupport::ReadFile(testsupport::SourceDir() / "resources" / "db" /
                                    (GetParam() == TMotor::Firebird ? "firebird" : "sqlite") /
                                    "demo-regime-normal.sql")
            : "";
    const fs::path pasta = FDir / (regime == TRegime::Normal ? "normal" : "simples");
    FBanco = apptest::CriarBanco(GetParam(), pasta, normal);
    FComunicador.reset();
    FComunicador = std::make_unique<TComunicador>(
        FBanco.Tipo, FBanco.Cfg, QString::fromStdString(pasta.string()), apptest::LogUtf8());
    QObject::connect(FComunicador.get(), &TComunicador::LinhaLog,
                     [this](const QString &linha) { FLog << linha; });
    FComunicador->CarregarDadosIniciais();
    FLog.clear();
    notaarquivo::ConfigurarComponente(FNFe, FDir.path());
    FNFe.Configuracoes().Certificados().SetDadosPFX(CertificadoDemo().Pfx(nfetest::TestPassword()));
    FNFe.Configuracoes().WebServices().SetAmbiente(taHomologacao);
  }

  QSqlRecord Venda(int numero) {
    for (const QSqlRecord &r : FComunicador->VendasOffline())
      if (r.value(QStringLiteral("NFCE_NUM")).toInt() == numero) return r;
    ADD_FAILURE() << "venda " << numero << " não está pendente";
    return {};
  }

  // Gerarnfce on a cleared list, as the cycle calls it.
  bool Gerar(int numero) {
    FNFe.NotasFiscais().Clear();
    return Gerarnfce(*FComunicador, FNFe, Venda(numero), QString::number(numero),
                     [this](const TCasasDecimaisDANFE &c) { FCasas.push_back(c); });
  }
  bool Reparar(int numero, int rej, const char *aux1 = "", const char *aux2 = "") {
    return ReparaNFCe(*FComunicador, FNFe, QString::number(numero), rej, QString::fromUtf8(aux1),
                      QString::fromUtf8(aux2));
  }
  TNFe &Nota() { return FNFe.NotasFiscais().Items(0).NFe(); }

  // What the cycle does with a rebuilt note, then the independent checks.
  // Returns the signed XML.
  std::string AssinarEConferir(const std::string &nome) {
    NotaFiscal &nota = FNFe.NotasFiscais().Items(0);
    nota.NFe().Ide.tpEmis = teOffLine;
    nota.NFe().Ide.dhCont = Now();
    nota.NFe().Ide.xJust = "Falha na Conexao com a Internet";
    nota.Assinar();
    EXPECT_NO_THROW(nota.Validar()) << nome;
    const std::string xml = nota.XMLAssinado();
    const fs::path arquivo = FDir / (nome + ".xml");
    testsupport::WriteFile(arquivo, xml);
    EXPECT_EQ(notaarquivo::Xmlsec1(arquivo), 0) << nome;
    EXPECT_EQ(notaarquivo::Xmllint(arquivo), 0) << nome;
    return xml;
  }

  testsupport::TempDir FDir;
  TBanco FBanco;
  std::unique_ptr<TComunicador> FComunicador;
  TFiscalNFe FNFe;
  QStringList FLog;
  std::vector<TCasasDecimaisDANFE> FCasas;
};

INSTANTIATE_TEST_SUITE_P(Motores, MontagemNFCeTest,
                         ::testing::Values(TMotor::Firebird, TMotor::OdbcSqlite),
                         [](const auto &info) { return apptest::NomeMotor(info.param); });

// The totals a reader finds in the written note are the sums of the items
// it finds there, as the authority checks them.
void ConferirSomasEscritas(const std::string &xml, const std::string &nome) {
  TFiscalNFe leitor;
  ASSERT_TRUE(leitor.NotasFiscais().LoadFromString(xml)) << nome;
  const TNFe &n = leitor.NotasFiscais().Items(0).NFe();
  Currency vProd, vDesc, vOutro, vBC, vICMS, vICMSDeson, vPIS, vCOFINS, vTotTrib, vPag;
  for (const TDetCollectionItem &d : n.Det) {
    vProd += d.Prod.vProd;
    vDesc += d.Prod.vDesc;
    vOutro += d.Prod.vOutro;
    vBC += d.Imposto.ICMS.vBC;
    vICMS += d.Imposto.ICMS.vICMS;
    vICMSDeson += d.Imposto.ICMS.vICMSDeson;
    vPIS += d.Imposto.PIS.vPIS;
    vCOFINS += d.Imposto.COFINS.vCOFINS;
    vTotTrib += d.Imposto.vTotTrib;
  }
  for (const TpagCollectionItem &p : n.pag) vPag += p.vPag;
  const TICMSTot &t = n.Total.ICMSTot;
  EXPECT_EQ(t.vProd, vProd) << nome;
  EXPECT_EQ(t.vDesc, vDesc) << nome;
  EXPECT_EQ(t.vOutro, vOutro) << nome;
  EXPECT_EQ(t.vBC, vBC) << nome;
  EXPECT_EQ(t.vICMS, vICMS) << nome;
  EXPECT_EQ(t.vICMSDeson, vICMSDeson) << nome;
  EXPECT_EQ(t.vPIS, vPIS) << nome;
  EXPECT_EQ(t.vCOFINS, vCOFINS) << nome;
  EXPECT_EQ(t.vTotTrib, vTotTrib) << nome;
  EXPECT_EQ(t.vNF, t.vProd - t.vDesc + t.vOutro) << nome;
  EXPECT_EQ(vPag - t.vNF, n.pag.vTroco) << nome;
}

struct TVendaEsperada {
  TRegime Regime;
  int Numero;
  // Totals: vProd, vDesc, vOutro, vBC, vICMS, vICMSDeson, vPIS, vCOFINS,
  // vTotTrib, vNF and the change.
  const char *Totais;
  // First item's discount and surcharge after the rounding difference.
  const char *Primeiro;
  const char *cEAN, *NCM;
  // CSOSN (Simples Nacional) or CST (normal regime) of each item.
  const char *ICMS;
  const char *Pagamentos;  // tPag codes
  const char *CPF;
};

// Worked out by hand from the demo rows (resources/db/*/demo.sql).
const TVendaEsperada kVendas[] = {
    {TRegime::Simples, 101, "41.39,0,0,0,0,0,0,0,7.38,41.39,8.61", "0,0",
     "7894900011517,SEM GTIN,SEM GTIN", "22021000,19052090,04061010", "500,102,102", "01,05",
     "52998224725"},
    {TRegime::Simples, 102, "25.27,0.67,0,0,0,0,0,0,2.50,24.60,0", "0.343,0",
     "SEM GTIN,7891000100103,SEM GTIN", "22011000,18063210,04012010", "500,102,102", "01,99", ""},
    {TRegime::Simples, 103, "8.99,0,0,0,0,0,0,0,1.62,8.99,0", "0,0", "7894900011517", "22021000",
     "500", "04", ""},
    {TRegime::Simples, 104, "16.08,0,0.67,0,0,0,0,0,2.76,16.75,0", "0,0.343",
     "7891000100103,SEM GTIN", "18063210,22011000", "102,500", "03", "11144477735"},
    {TRegime::Normal, 101, "41.39,0,0,18.09,3.19,1.92,0.27,1.24,7.38,41.39,8.61", "0,0",
     "7894900011517,SEM GTIN,SEM GTIN", "22021000,19052090,04061010", "60,00,20", "01,05",
     "52998224725"},
    {TRegime::Normal, 102, "25.27,0.67,0,5.81,0.99,0,0.16,0.75,2.50,24.60,0", "0.343,0",
     "SEM GTIN,7891000100103,SEM GTIN", "22011000,18063210,04012010", "60,00,40", "01,99", ""},
    {TRegime::Normal, 103, "8.99,0,0,0,0,0,0.06,0.27,1.62,8.99,0", "0,0", "7894900011517",
     "22021000", "60", "04", ""},
    {TRegime::Normal, 104, "16.08,0,0.67,12.52,2.13,0,0.11,0.49,2.76,16.75,0", "0,0.343",
     "7891000100103,SEM GTIN", "18063210,22011000", "00,60", "03", "11144477735"},
};

TEST_P(MontagemNFCeTest, CadaVendaDaDemonstracaoViraNotaAssinadaEValida) {
  for (TRegime regime : {TRegime::Simples, TRegime::Normal}) {
    Preparar(regime);
    const std::string procon =
        regime == TRegime::Normal
            ? InformacaoComplementarNFCe(QStringLiteral("RJ"), crtRegimeNormal)
            : "";
    for (const TVendaEsperada &e : kVendas) {
      if (e.Regime != regime) continue;
      const std::string nome = std::string(regime == TRegime::Normal ? "normal-" : "simples-") +
                               std::to_string(e.Numero);
      ASSERT_TRUE(Gerar(e.Numero)) << nome << "\n" << FLog.join(u'\n').toStdString();
      const TNFe &n = Nota();
      const TICMSTot &t = n.Total.ICMSTot;
      const std::vector<std::string> totais = Separar(e.Totais);
      const Currency obtidos[] = {t.vProd, t.vDesc,   t.vOutro,   t.vBC, t.vICMS,     t.vICMSDeson,
                                  t.vPIS,  t.vCOFINS, t.vTotTrib, t.vNF, n.pag.vTroco};
      ASSERT_EQ(totais.size(), std::size(obtidos));
      for (std::size_t i = 0; i < totais.size(); ++i)
        EXPECT_EQ(obtidos[i], M(totais[i].c_str())) << nome << " total " << i;
      const std::vector<std::string> primeiro = Separar(e.Primeiro);
      EXPECT_EQ(n.Det[0].Prod.vDesc, M(primeiro[0].c_str())) << nome;
      EXPECT_EQ(n.Det[0].Prod.vOutro, M(primeiro[1].c_str())) << nome;

      std::vector<std::string> ean, ncm, icms, pagamentos;
      for (const TDetCollectionItem &d : n.Det) {
        EXPECT_EQ(d.Prod.cEANTrib, d.Prod.cEAN) << nome;
        ean.push_back(d.Prod.cEAN);
        ncm.push_back(d.Prod.NCM);
        icms.push_back(regime == TRegime::Normal ? EnumToStr(d.Imposto.ICMS.CST)
                                                 : EnumToStr(d.Imposto.ICMS.CSOSN));
      }
      for (const TpagCollectionItem &p : n.pag) {
        EXPECT_EQ(p.tpIntegra, tiPagNaoIntegrado) << nome;
        pagamentos.push_back(EnumToStr(p.tPag));
      }
      EXPECT_EQ(ean, Separar(e.cEAN)) << nome;
      EXPECT_EQ(ncm, Separar(e.NCM)) << nome;
      EXPECT_EQ(icms, Separar(e.ICMS)) << nome;
      EXPECT_EQ(pagamentos, Separar(e.Pagamentos)) << nome;
      EXPECT_EQ(n.Dest.CNPJCPF, e.CPF) << nome;
      EXPECT_EQ(n.InfAdic.infCpl, procon) << nome;
      EXPECT_EQ(n.Emit.CRT, regime == TRegime::Normal ? crtRegimeNormal : crtSimplesNacional);
      EXPECT_EQ(n.Ide.cNF, CodigoNumericoNFCe(e.Numero)) << nome;
      EXPECT_EQ(n.Ide.nNF, e.Numero) << nome;
      EXPECT_EQ(n.Ide.tpAmb, taHomologacao) << nome;
      EXPECT_EQ(n.infRespTec.CNPJ, "47073152000188") << nome;

      const std::string xml = AssinarEConferir(nome);
      ConferirSomasEscritas(xml, nome);
      EXPECT_EQ(notaarquivo::Contar(xml, "<infRespTec><CNPJ>47073152000188</CNPJ>"), 1) << nome;
    }
    // CONFERE_CASA_DECIMAL is 1 for the demo register: three places.
    ASSERT_FALSE(FCasas.empty());
    EXPECT_EQ(FCasas.back().Formato, tdetMascara);
    EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
  }
}

TEST_P(MontagemNFCeTest, DadosDoEmitenteDoClienteEDaIdentificacao) {
  Preparar(TRegime::Normal);
  ASSERT_TRUE(Gerar(101));
  const TNFe &n = Nota();
  EXPECT_EQ(n.Ide.cUF, 33);
  EXPECT_EQ(n.Ide.cMunFG, 3304557);
  EXPECT_EQ(n.Ide.serie, 1);
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_EQ(n.Ide.natOp, "VENDA AO CONSUMIDOR FINAL");
  EXPECT_EQ(n.Ide.tpImp, tiNFCe);
  EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
  EXPECT_EQ(n.Ide.indPres, pcPresencial);
  EXPECT_EQ(n.Emit.CNPJCPF, "12345678000195");
  EXPECT_EQ(n.Emit.IE, "85200011");
  EXPECT_EQ(n.Emit.IM, "12345");
  EXPECT_EQ(n.Emit.CNAE, "4711302");
  EXPECT_EQ(n.Emit.EnderEmit.fone, "2122334455");
  EXPECT_EQ(n.Emit.EnderEmit.CEP, 20040002);
  EXPECT_EQ(n.Emit.EnderEmit.xLgr, "AV. RIO BRANCO");
  EXPECT_EQ(n.Emit.EnderEmit.nro, "156");
  EXPECT_EQ(n.Emit.EnderEmit.xMun, "Rio de Janeiro");
  EXPECT_EQ(n.Emit.EnderEmit.UF, "RJ");
  EXPECT_EQ(n.Dest.xNome, "MARIA DA SILVA");
  EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(n.Dest.EnderDest.CEP, 20031170);
  EXPECT_EQ(n.Dest.EnderDest.cMun, 3304557);
  EXPECT_EQ(n.Dest.EnderDest.xCpl, "APTO 3");
  EXPECT_EQ(n.Dest.EnderDest.UF, "RJ");
  EXPECT_EQ(n.Transp.modFrete, mfSemFrete);
  const TProd &queijo = n.Det[2].Prod;
  EXPECT_EQ(queijo.cProd, "6");
  EXPECT_EQ(queijo.uCom, "KG");
  EXPECT_EQ(queijo.uTrib, "1");
  EXPECT_EQ(queijo.qCom, M("0.4"));
  EXPECT_DOUBLE_EQ(queijo.vUnCom, 39.90);
  EXPECT_EQ(queijo.vProd, M("15.96"));
  const TICMS &icms = n.Det[2].Imposto.ICMS;
  EXPECT_EQ(icms.pRedBC, M("33.33"));
  EXPECT_EQ(icms.vBC, M("10.6405"));  // 15.96 x 66.67 %
  EXPECT_EQ(icms.vICMS, M("1.9153"));
  EXPECT_EQ(icms.vICMSDeson, M("1.9153"));
  EXPECT_EQ(icms.motDesICMS, mdiOutros);
  EXPECT_EQ(n.Det[1].Imposto.PIS.vPIS, M("0.0484"));
  EXPECT_EQ(n.Det[1].Imposto.COFINS.vCOFINS, M("0.2235"));
  EXPECT_EQ(n.Det[0].Prod.cBenef, "");

  // A customer whose city is not in MUNICIPIOS, and a sale without customer:
  // no recipient in the note.
  apptest::Executar(FBanco, "UPDATE CUPOM SET COD_CLIENTE = 3 WHERE NFCE_NUM = 101");
  ASSERT_TRUE(Gerar(101));
  EXPECT_EQ(Nota().Dest.CNPJCPF, "");
  EXPECT_EQ(Nota().Dest.EnderDest.cMun, 0);
  ASSERT_TRUE(Gerar(103));
  EXPECT_EQ(Nota().Dest.xNome, "");
  EXPECT_EQ(notaarquivo::Contar(AssinarEConferir("sem-cliente"), "<dest>"), 0);
}

TEST_P(MontagemNFCeTest, SituacaoDoItemComDoisDigitosNaoEReconhecida) {
  Preparar(TRegime::Normal);
  apptest::Executar(FBanco, "UPDATE CUPOM_ITEM SET CST = '60' WHERE COD_CUPOM = '1-000103'");
  ASSERT_TRUE(Gerar(103));
  EXPECT_EQ(Nota().Det[0].Imposto.ICMS.CST, cst00);
  EXPECT_EQ(Nota().Total.ICMSTot.vBC, M("8.99"));
  EXPECT_EQ(Nota().Total.ICMSTot.vICMS, M("1.62"));
}

TEST_P(MontagemNFCeTest, TextoDoRioSoNoRegimeNormal) {
  Preparar(TRegime::Normal);
  const std::string procon = InformacaoComplementarNFCe(QStringLiteral("RJ"), crtRegimeNormal);
  struct TCaso {
    const char *Sql, *UF;
    bool Texto;
  } casos[] = {
      {"UPDATE EMITENTE SET CRT = 3", "RJ", true},
      {"UPDATE EMITENTE SET CRT = 1", "RJ", false},
      {"UPDATE EMITENTE SET CRT = 2", "RJ", false},
      {"UPDATE EMITENTE SET CRT = 3, UF = 'MT'", "MT", false},
  };
  for (const TCaso &c : casos) {
    apptest::Executar(FBanco, c.Sql);
    ASSERT_TRUE(Gerar(103)) << c.Sql;
    EXPECT_EQ(Nota().InfAdic.infCpl, c.Texto ? procon : "") << c.Sql;
    EXPECT_EQ(Nota().Emit.EnderEmit.UF, c.UF) << c.Sql;
  }
}

TEST_P(MontagemNFCeTest, FalhaNoMeioDeixaANotaParcialNaLista) {
  Preparar(TRegime::Simples);
  struct TCaso {
    const char *Sql;
    int Numero;
    const char *Motivo;
    int Itens;
  } casos[] = {
      {"DELETE FROM ESTOQUE WHERE CODIGO = 6", 101, "Produto 6 não encontrado na tabela ESTOQUE.",
       2},
      {"DELETE FROM CUPOM_ITEM WHERE COD_CUPOM = '1-000103'", 103, "A nota não tem itens.", 0},
  };
  for (const TCaso &c : casos) {
    apptest::Executar(FBanco, c.Sql);
    FLog.clear();
    EXPECT_FALSE(Gerar(c.Numero)) << c.Sql;
    EXPECT_EQ(FLog, QStringList{QStringLiteral("Erro na geração da NFCE\rErro: ") +
                                QString::fromUtf8(c.Motivo)})
        << c.Sql;
    ASSERT_EQ(FNFe.NotasFiscais().Count(), 1) << c.Sql;
    const TNFe &n = Nota();
    EXPECT_EQ(n.Ide.nNF, c.Numero);
    EXPECT_EQ(n.Emit.CNPJCPF, "12345678000195");
    EXPECT_EQ(n.Det.Count(), c.Itens);
    EXPECT_EQ(n.Total.ICMSTot.vNF, Currency());
    EXPECT_EQ(n.pag.Count(), 0);
  }
  const std::string arquivo = testsupport::ReadFile(FDir / "simples" / "logNotasOffline.txt");
  EXPECT_NE(arquivo.find("] : Erro na geração da NFCE\r"), std::string::npos) << arquivo;
}

TEST_P(MontagemNFCeTest, ReparoTrocaONcmSoDoItemRejeitado) {
  Preparar(TRegime::Normal);
  ASSERT_TRUE(Gerar(102));
  // The product table changed since the sale.
  apptest::Executar(FBanco, "UPDATE ESTOQUE SET NCM = '9999.99.99'");
  Nota().Ide.cNF = 0;
  ASSERT_TRUE(Reparar(102, 778, "3", "00000000"));
  std::vector<std::string> ncm;
  for (const TDetCollectionItem &d : Nota().Det) ncm.push_back(d.Prod.NCM);
  EXPECT_EQ(ncm, (std::vector<std::string>{"22011000", "18063210", "00000000"}));
  EXPECT_EQ(Nota().Ide.cNF, CodigoNumericoNFCe(102));

  // Any other status refreshes every NCM from the table, digits only.
  ASSERT_TRUE(Reparar(102, 0));
  ncm.clear();
  for (const TDetCollectionItem &d : Nota().Det) ncm.push_back(d.Prod.NCM);
  EXPECT_EQ(ncm, (std::vector<std::string>{"99999999", "99999999", "99999999"}));
  ConferirSomasEscritas(AssinarEConferir("reparada"), "reparada");
}

// A note loaded from the POS's XML (items numbered 5, 7, 9) is renumbered
// before the rejected item is looked for, refreshed from the product table
// and its totals recomputed.
TEST_P(MontagemNFCeTest, ReparoDeNotaCarregadaRenumeraOsItens) {
  Preparar(TRegime::Normal);
  ASSERT_TRUE(Gerar(102));
  std::string xml = FNFe.NotasFiscais().Items(0).GerarXML();
  for (const auto &[de, para] :
       {std::pair{"nItem=\"1\"", "nItem=\"5\""}, std::pair{"nItem=\"2\"", "nItem=\"7\""},
        std::pair{"nItem=\"3\"", "nItem=\"9\""}})
    xml = str::ReplaceAll(xml, de, para);
  FNFe.NotasFiscais().Clear();
  ASSERT_TRUE(FNFe.NotasFiscais().LoadFromString(xml));
  ASSERT_EQ(Nota().Det[1].Prod.nItem, 7);
  // The second item's barcode was cut to 8 digits in the product table.
  apptest::Executar(FBanco, "UPDATE ESTOQUE SET COD_BARRA = '78910001' WHERE CODIGO = 5");

  ASSERT_TRUE(Reparar(102, 778, "2", "00000000"));
  std::vector<int> numeros;
  for (const TDetCollectionItem &d : Nota().Det) numeros.push_back(d.Prod.nItem);
  EXPECT_EQ(numeros, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Nota().Det[1].Prod.NCM, "00000000");
  EXPECT_EQ(Nota().Det[0].Prod.NCM, "22011000");
  EXPECT_EQ(Nota().Det[1].Prod.cEAN, "SEM GTIN");
  EXPECT_EQ(Nota().Det[1].Prod.cEANTrib, "SEM GTIN");
  // The XML carried the discounts with two places: 0.34 and 0.33 against
  // 0.67, nothing to move.  Totals as assembled.
  const TICMSTot &t = Nota().Total.ICMSTot;
  EXPECT_EQ(Nota().Det[0].Prod.vDesc, M("0.34"));
  EXPECT_EQ(t.vDesc, M("0.67"));
  EXPECT_EQ(t.vProd, M("25.27"));
  EXPECT_EQ(t.vNF, M("24.60"));
  EXPECT_EQ(t.vPIS, M("0.16"));
  EXPECT_EQ(t.vCOFINS, M("0.75"));
  EXPECT_EQ(t.vTotTrib, M("2.50"));
  ConferirSomasEscritas(AssinarEConferir("renumerada"), "renumerada");
}

TEST_P(MontagemNFCeTest, ReparoPoeADiferencaDeArredondamentoNoPrimeiroItem) {
  Preparar(TRegime::Simples);
  ASSERT_TRUE(Gerar(102));
  TNFe &n = Nota();
  n.Det[0].Prod.vDesc = M("1.00");
  n.Det[1].Prod.vDesc = M("0.99");
  n.Det[2].Prod.vDesc = Currency();
  n.Total.ICMSTot.vDesc = M("2.00");
  ASSERT_TRUE(Reparar(102, 0));
  EXPECT_EQ(n.Det[0].Prod.vDesc, M("1.01"));
  EXPECT_EQ(n.Total.ICMSTot.vDesc, M("2.00"));
  EXPECT_EQ(n.Total.ICMSTot.vNF, M("23.27"));
}

TEST_P(MontagemNFCeTest, ReparoQueFalhaDevolveFalsoSemLog) {
  Preparar(TRegime::Simples);
  ASSERT_TRUE(Gerar(102));
  EXPECT_FALSE(Reparar(102, 778, "x", "00000000"));  // item number not a number
  EXPECT_FALSE(ReparaNFCe(*FComunicador, FNFe, QStringLiteral("cento e dois"), 0, {}, {}));
  Nota().Det[0].Prod.nItem = 5;
  Nota().Det[1].Prod.nItem = 7;
  apptest::Executar(FBanco, "DELETE FROM ESTOQUE WHERE CODIGO = 5");
  EXPECT_FALSE(Reparar(102, 0));  // the second item's product is gone
  // What was done before the failure stays.
  EXPECT_EQ(Nota().Det[0].Prod.nItem, 1);
  EXPECT_EQ(Nota().Det[1].Prod.nItem, 7);
  FNFe.NotasFiscais().Clear();
  EXPECT_FALSE(Reparar(102, 0));  // no note
  EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
}

TEST_P(MontagemNFCeTest, MesmoNumeroMesmoCodigoNumerico) {
  Preparar(TRegime::Simples);
  ASSERT_TRUE(Gerar(104));
  const int primeiro = Nota().Ide.cNF;
  ASSERT_TRUE(Gerar(104));
  EXPECT_EQ(Nota().Ide.cNF, primeiro);
  Nota().Ide.cNF = 1;
  ASSERT_TRUE(Reparar(104, 0));
  EXPECT_EQ(Nota().Ide.cNF, primeiro);
  EXPECT_EQ(primeiro, 26351368);
}

// The technical responsible comes from the settings file.
TEST_P(MontagemNFCeTest, ResponsavelTecnicoDaConfiguracao) {
  Preparar(TRegime::Simples);
  TConfiguracao cfg = FBanco.Cfg;
  cfg.RespTec.CNPJ = QStringLiteral("11222333000181");
  cfg.RespTec.Contato = QStringLiteral("Fulano de Tal");
  cfg.RespTec.Email = QStringLiteral("fulano@exemplo.com.br");
  cfg.RespTec.Fone = QStringLiteral("1133334444");
  FComunicador.reset();
  TComunicador c(FBanco.Tipo, cfg, QString::fromStdString(FDir.path().string()),
                 apptest::LogUtf8());
  c.CarregarDadosIniciais();
  FNFe.NotasFiscais().Clear();
  ASSERT_TRUE(Gerarnfce(c, FNFe, c.VendasOffline().front(), QStringLiteral("101")));
  const TinfRespTec &r = Nota().infRespTec;
  EXPECT_EQ(r.CNPJ, "11222333000181");
  EXPECT_EQ(r.xContato, "Fulano de Tal");
  EXPECT_EQ(r.email, "fulano@exemplo.com.br");
  EXPECT_EQ(r.fone, "1133334444");
}

}  // namespace
