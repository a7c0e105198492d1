// The rules of the NFC-e assembly that need no database: the numeric code,
// exact money arithmetic and the readings of the POS's codes.
#include <gtest/gtest.h>

#include "AmbienteTeste.h"
#include "app/RegrasNFCe.h"

namespace {

Currency M(const char *texto) {
  return *Currency::Parse(texto);
}

// Reference values worked out from the generator's definition alone
// (state := state * 134775813 + 1 mod 2^32; draw := state * N >> 32).
TEST(RegrasNFCe, GeradorLCGReproduzASequenciaDoPdv) {
  TGeradorLCG a(1);
  EXPECT_EQ(a.Proximo(99999999), 3137993u);
  EXPECT_EQ(a.Proximo(99999999), 86104845u);
  TGeradorLCG b(-1);  // the seed is taken as its 32 bits
  EXPECT_EQ(b.Proximo(99999999), 96862005u);
  EXPECT_EQ(b.Proximo(99999999), 20171140u);
  TGeradorLCG c(2147483647);
  EXPECT_EQ(c.Proximo(99999999), 46862005u);
}

TEST(RegrasNFCe, CodigoNumericoDoNumeroDaNota) {
  struct TCaso {
    int Numero, Codigo;
  } casos[] = {
      {1, 3137993},
      {101, 16937386},
      {104, 26351368},
      // The first draw is 0, which the authority refuses (and which the
      // writer would replace by a random code): the next draw is taken.
      {54837869, 6691793},
      {0, 3137993},
  };
  for (const TCaso &c : casos) {
    EXPECT_EQ(CodigoNumericoNFCe(c.Numero), c.Codigo) << c.Numero;
    EXPECT_EQ(CodigoNumericoNFCe(c.Numero), CodigoNumericoNFCe(c.Numero)) << c.Numero;
  }
}

TEST(RegrasNFCe, ArredondarABNT) {
  struct TCaso {
    const char *Valor, *Esperado;
  } casos[] = {
      {"0.125", "0.12"},          {"0.135", "0.14"},  {"0.1251", "0.13"}, {"-0.125", "-0.12"},
      {"2.675", "2.68"},          {"1.005", "1.00"},  {"0.015", "0.02"},  {"0.1249", "0.12"},
      {"99.995", "100.00"},       {"1.2345", "1.23"}, {"0", "0.00"},      {"-7.4551", "-7.46"},
      {"12345.6789", "12345.68"},
  };
  for (const TCaso &c : casos)
    EXPECT_EQ(ArredondarABNT(M(c.Valor)).ToString(4), M(c.Esperado).ToString(4)) << c.Valor;
}

// The approximate-tax value is rounded from the exact product, not from a
// value first rounded to four places.
TEST(RegrasNFCe, ArredondarABNTDoPercentualExato) {
  struct TCaso {
    const char *Base, *Percentual, *Esperado;
  } casos[] = {
      {"1.0001", "12.5", "0.13"},     // 0.1250125: above half (0.1250 would give 0.12)
      {"17.98", "18", "3.24"},        // 3.2364
      {"7.45", "17", "1.27"},         // 1.2665
      {"1250.0001", "0.01", "0.12"},  // 0.125000010: within the tolerance, a half
      {"1250.0002", "0.01", "0.13"},  // 0.125000020: beyond it
      {"1350.0001", "0.01", "0.14"},  // 0.135000010: a half, odd goes up
  };
  for (const TCaso &c : casos)
    EXPECT_EQ(ArredondarABNTPercentual(M(c.Base), M(c.Percentual)).ToString(4),
              M(c.Esperado).ToString(4))
        << c.Base << " x " << c.Percentual;
}

TEST(RegrasNFCe, ProdutosArredondadosUmaVezSo) {
  struct TCaso {
    double Unitario;
    const char *Quantidade, *Esperado;
  } casos[] = {
      {8.99, "2", "17.98"},          {14.90, "0.5", "7.45"},   {39.90, "0.4", "15.96"},
      {2.675, "1", "2.675"},          // not 2.67499999... as the binary double is
      {0.3333333333, "3", "1.0000"},  // 0.9999999999 rounded once
      {1.0 / 3.0, "3", "1.0000"},     // a unit value beyond ten places counts as ten
      {0.12345678, "1", "0.1235"},   {0.00005, "1", "0.0000"},  // a half: to even
      {0.00015, "1", "0.0002"},
  };
  for (const TCaso &c : casos)
    EXPECT_EQ(ValorProduto(c.Unitario, M(c.Quantidade)), M(c.Esperado))
        << c.Unitario << " x " << c.Quantidade;

  EXPECT_EQ(Percentual(M("10.6405"), M("18")), M("1.9153"));    // 1.91529
  EXPECT_EQ(Percentual(M("7.45"), M("0.65")), M("0.0484"));     // 0.048425: ties to even
  EXPECT_EQ(Percentual(M("15.96"), M("66.67")), M("10.6405"));  // 10.640532
}

TEST(RegrasNFCe, CodigoDeBarras) {
  struct TCaso {
    const char *Codigo, *Esperado;
  } casos[] = {
      {"", "SEM GTIN"},
      {"78949000", "SEM GTIN"},              // GTIN-8: shorter than 13
      {"789100000126", "SEM GTIN"},          // 12 characters, even a valid GTIN-12
      {"7894900011517", "7894900011517"},    // valid GTIN-13
      {"17894900011514", "17894900011514"},  // valid GTIN-14
      {" 7894900011517 ", "7894900011517"},  // padded by a CHAR column
      {"7896000000017", "SEM GTIN"},         // wrong check digit
      {"3810000000002", "SEM GTIN"},         // prefix 381 is not a GS1 prefix
      {"789490001151A", "SEM GTIN"},         // not digits
      {"789-4900011517", "SEM GTIN"},
      {"789490001151700", "SEM GTIN"},  // 15 digits
  };
  for (const TCaso &c : casos)
    EXPECT_EQ(CodigoBarrasNFCe(QString::fromUtf8(c.Codigo)), c.Esperado) << c.Codigo;
}

TEST(RegrasNFCe, FormasDePagamento) {
  struct TCaso {
    const char *Forma;
    TpcnFormaPagamento Esperado;
  } casos[] = {
      {"Dinheiro", fpDinheiro},
      {"Cheque", fpCheque},
      {"Cartao Credito", fpCartaoCredito},
      {"Cartão Crédito", fpCartaoCredito},  // as the POS writes it
      {"Cartao Debito", fpCartaoDebito},
      {"Cartão Débito", fpCartaoDebito},
      {"Crediario", fpCreditoLoja},
      {"Crediário", fpCreditoLoja},
      {"Convenio", fpOutro},
      {"Convênio", fpOutro},
      {"TEF", fpOutro},
      // Letter case counts; unknown names are cash, the starting value.
      {"dinheiro", fpDinheiro},
      {"cartao credito", fpDinheiro},
      {"CHEQUE", fpDinheiro},
      {"Pix", fpDinheiro},
      {"", fpDinheiro},
  };
  for (const TCaso &c : casos)
    EXPECT_EQ(FormaPagamentoNFCe(QString::fromUtf8(c.Forma)), c.Esperado) << c.Forma;
}

TEST(RegrasNFCe, CodigosDeSituacaoTributaria) {
  struct TCasoCST {
    const char *Codigo;
    TpcnCSTIcms Esperado;
  } csts[] = {
      {"000", cst00},
      {"010", cst10},
      {"020", cst20},
      {"030", cst30},
      {"040", cst40},
      {"050", cst50},
      {"060", cst60},
      {"070", cst70},
      {"080", cst80},
      {"090", cst90},
      // Compared exactly: anything else keeps what the item had.
      {"60", cst41},
      {" 060", cst41},
      {"041", cst41},
      {"", cst41},
  };
  for (const TCasoCST &c : csts)
    EXPECT_EQ(CSTIcmsNFCe(QString::fromUtf8(c.Codigo), cst41), c.Esperado) << c.Codigo;

  struct TCasoCSOSN {
    const char *Codigo;
    TpcnCSOSNIcms Esperado;
  } csosns[] = {
      {"101", csosn101},  {"102", csosn102}, {"103", csosn103}, {"201", csosn201},
      {"202", csosn202},  {"203", csosn203}, {"300", csosn300}, {"400", csosn400},
      {"500", csosn500},  {"900", csosn900}, {"", csosn102},    {"0", csosn102},
      {"500 ", csosn102}, {"5", csosn102},
  };
  for (const TCasoCSOSN &c : csosns)
    EXPECT_EQ(CSOSNNFCe(QString::fromUtf8(c.Codigo)), c.Esperado) << c.Codigo;

  EXPECT_EQ(CRTNFCe(1), crtSimplesNacional);
  EXPECT_EQ(CRTNFCe(2), crtSimplesExcessoReceita);
  EXPECT_EQ(CRTNFCe(3), crtRegimeNormal);
  EXPECT_EQ(CRTNFCe(0), crtRegimeNormal);
}

TEST(RegrasNFCe, TextoDoRioDeJaneiro) {
  const std::string procon =
      "PROCON RJ: TEL 151 (Av. Rio Branco 25, 5o Andar, Centro). ALERJ: TEL 0800-0220008 (Rua "
      "1o de Marco s/n, Praca XV).";
  EXPECT_EQ(InformacaoComplementarNFCe(QStringLiteral("RJ"), crtRegimeNormal), procon);
  EXPECT_EQ(InformacaoComplementarNFCe(QStringLiteral("RJ"), crtSimplesNacional), "");
  EXPECT_EQ(InformacaoComplementarNFCe(QStringLiteral("RJ"), crtSimplesExcessoReceita), "");
  EXPECT_EQ(InformacaoComplementarNFCe(QStringLiteral("MT"), crtRegimeNormal), "");
  EXPECT_EQ(InformacaoComplementarNFCe(QStringLiteral("rj"), crtRegimeNormal), "");
}

TEST(RegrasNFCe, CasasDecimaisDoDanfe) {
  const TCasasDecimaisDANFE duas = CasasDecimaisDANFE(0);
  EXPECT_EQ(duas.Formato, tdetInteger);
  EXPECT_EQ(duas.MaskqCom, "###,###,###,##0.00");
  EXPECT_EQ(duas.MaskvUnCom, "###,###,###,##0.00");
  EXPECT_EQ(duas.qCom, 2);
  EXPECT_EQ(duas.vUnCom, 2);
  for (int confere : {1, -1, 7}) {
    const TCasasDecimaisDANFE tres = CasasDecimaisDANFE(confere);
    EXPECT_EQ(tres.Formato, tdetMascara);
    EXPECT_EQ(tres.MaskqCom, "###,###,###,##0.000");
    EXPECT_EQ(tres.MaskvUnCom, "###,###,###,##0.000");
    EXPECT_EQ(tres.qCom, 3);
    EXPECT_EQ(tres.vUnCom, 3);
  }
}

}  // namespace
