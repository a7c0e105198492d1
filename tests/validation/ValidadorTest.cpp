#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/validation/Validador.h"

namespace {

struct Caso {
  std::string Documento;
  std::string Mensagem;  // empty = passes
};

}  // namespace

TEST(Validador, CPF) {
  const std::vector<Caso> casos = {
      {"529.982.247-25", ""},
      {"52998224725", ""},
      {"111.444.777-35", ""},
      {"529.982.247-26", "CPF inválido."},
      {"529.982.247-52", "CPF inválido."},
      {"11111111111", "CPF inválido !"},
      {"000.000.000-00", "CPF inválido !"},
      {"5299822472", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"529982247251", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"529 982 247 25", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"5299822472A", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"", "CPF não pode ser vazio."},
      {"  ", "CPF não pode ser vazio."},
  };
  for (const auto &c : casos) EXPECT_EQ(ConferirCPF(c.Documento), c.Mensagem) << c.Documento;
}

TEST(Validador, CNPJNumericoEAlfanumerico) {
  const std::vector<Caso> casos = {
      {"11.222.333/0001-81", ""},
      {"11222333000181", ""},
      {"11.222.333/0001-18", "CNPJ inválido."},
      {"00000000000000", "CNPJ inválido."},
      {"00.000.000/0000-00", "CNPJ inválido."},
      {"1122233300018", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {"11 222 333 0001 81", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      // Alphanumeric CNPJ: letters in the first twelve places.
      {"12.ABC.345/01DE-35", ""},
      {"12ABC34501DE35", ""},
      {"12abc34501de35", ""},  // upper-cased before the check
      {"XT9CDVWJ000172", ""},
      {"XT9CDVWJ000127", "CNPJ inválido."},
      {"12ABC34501DE53", "CNPJ inválido."},
      {"12ABC34501DEA5", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {"12ABC345_1DE35", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {"", "CNPJ não pode ser vazio."},
  };
  for (const auto &c : casos) EXPECT_EQ(ConferirCNPJ(c.Documento), c.Mensagem) << c.Documento;
}

TEST(Validador, DigitosDoCNPJAlfanumericoPelaTabelaASCII) {
  EXPECT_EQ(DigitosVerificadoresCNPJ("12ABC34501DE"), "35");
  EXPECT_EQ(DigitosVerificadoresCNPJ("XT9CDVWJ0001"), "72");
  EXPECT_EQ(DigitosVerificadoresCNPJ("112223330001"), "81");
  EXPECT_EQ(DigitosVerificadoresCNPJ("12abc34501de"), "");
  EXPECT_EQ(DigitosVerificadoresCNPJ("12ABC34501D"), "");
  EXPECT_TRUE(FormatoCNPJAlfanumerico("12ABC34501DE35"));
  EXPECT_TRUE(FormatoCNPJAlfanumerico("11222333000181"));
  EXPECT_FALSE(FormatoCNPJAlfanumerico("12ABC34501DE3A"));
}

TEST(Validador, ApenasNumerosDocumentoGuardaSoOCNPJAlfanumerico) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"12.ABC.345/01DE-35", "12ABC34501DE35"},
      {"XT9CDVWJ000172", "XT9CDVWJ000172"},
      {"11.222.333/0001-81", "11222333000181"},
      {"529.982.247-25", "52998224725"},
      // Letters that do not make a valid alphanumeric CNPJ are dropped as
      // before, even when the shape fits.
      {"CPF 529.982.247-25", "52998224725"},
      {"12.ABC.345/01DE-36", "123450136"},
      {"12ABC", "12"},
      {"12abc34501de35",
       "1234501"
       "35"},
      {"", ""},
  };
  for (const auto &[entrada, saida] : casos)
    EXPECT_EQ(ApenasNumerosDocumento(entrada), saida) << entrada;
}

TEST(Validador, CNPJouCPFDecidePelaQuantidadeDeCaracteres) {
  EXPECT_EQ(ConferirCNPJouCPF("529.982.247-25"), "");
  EXPECT_EQ(ConferirCNPJouCPF("11.222.333/0001-81"), "");
  EXPECT_EQ(ConferirCNPJouCPF("12.ABC.345/01DE-35"), "");
  // Twelve digits run the CNPJ check whatever the punctuation.
  EXPECT_EQ(ConferirCNPJouCPF("1.2.3.4.5.6.7.8.9.0.1.2"),
            "CNPJ deve ter 14 dígitos. (Apenas números)");
  EXPECT_EQ(ConferirCNPJouCPF("12345678901"), "CPF inválido.");
}

TEST(Validador, GTINEPrefixo) {
  const std::vector<Caso> gtin = {
      {"7891000315507", ""},
      {"4006381333931", ""},
      {"96385074", ""},
      {"036000291452", ""},
      {"00012345600012", ""},
      {"7891000315508", "Código GTIN inválido."},
      {"78910003155", "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {"789100031550A", "Código GTIN inválido, o código GTIN deve conter somente números."},
      {"SEM GTIN", "Código GTIN inválido, o código GTIN deve conter somente números."},
  };
  for (const auto &c : gtin) EXPECT_EQ(ConferirGTIN(c.Documento), c.Mensagem) << c.Documento;

  EXPECT_EQ(ConferirPrefixoGTIN("7891000315507"), "");
  EXPECT_EQ(ConferirPrefixoGTIN("96385074"), "");  // prefix 963, from its own first digits
  EXPECT_EQ(ConferirPrefixoGTIN("78912342"), "");  // prefix 789
  EXPECT_EQ(ConferirPrefixoGTIN("1501234567899"),
            "Prefixo \"150\" do GTIN \"1501234567899\" informado inválido");
  EXPECT_EQ(ConferirPrefixoGTIN("7891000315508"), "Código GTIN inválido.");
}

TEST(Validador, ExibeDigitoCorretoAcrescentaOsDigitosCalculados) {
  TFiscalValidador v;
  v.ExibeDigitoCorreto = true;
  v.TipoDocto = docCNPJ;
  v.SetDocumento("11.222.333/0001-18");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CNPJ inválido... Digito calculado: 81");
  EXPECT_EQ(v.DigitoCalculado(), "81");
  EXPECT_EQ(v.DoctoValidado(), "11222333000118");

  v.TipoDocto = docCPF;
  v.SetDocumento("529.982.247-00");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CPF inválido... Dígito calculado: 25");

  v.TipoDocto = docGTIN;
  v.SetDocumento("7891000315508");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "Código GTIN inválido. Dígito calculado: 7");
}

TEST(Validador, EstadoDoObjetoValidador) {
  TFiscalValidador v;
  EXPECT_EQ(v.IgnorarChar, "./-");
  EXPECT_EQ(v.Modulo().MultiplicadorFinal, 9);
  v.TipoDocto = docCPF;
  v.SetDocumento("529.982.247-25");
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(v.DoctoValidado(), "52998224725");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  v.SetDocumento("529.982.247-25");  // same value: nothing changes
  EXPECT_EQ(v.MsgErro(), "");

  v.SetDocumento("");
  v.PermiteVazio = true;
  EXPECT_TRUE(v.Validar());

  // AjustarTamanho pads with zeros before checking.
  TFiscalValidador a;
  a.TipoDocto = docCNPJ;
  a.AjustarTamanho = true;
  a.SetDocumento("191");  // CNPJ 00000000000191
  EXPECT_TRUE(a.Validar()) << a.MsgErro();
  EXPECT_EQ(a.DoctoValidado(), "00000000000191");
}

TEST(Validador, RaiseExceptEOnMsgErro) {
  TFiscalValidador v;
  std::vector<std::string> recebidas;
  v.OnMsgErro = [&](const std::string &m) { recebidas.push_back(m); };
  v.TipoDocto = docCNPJ;
  v.SetDocumento("00000000000000");
  EXPECT_FALSE(v.Validar());
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0], "CNPJ inválido.");

  v.RaiseExcept = true;
  try {
    v.Validar();
    FAIL() << "should raise";
  } catch (const EFiscalDFeException &e) {
    EXPECT_STREQ(e.what(), "CNPJ inválido.");
  }

  v.TipoDocto = static_cast<TFiscalValTipoDocto>(99);
  v.SetDocumento("1");
  EXPECT_THROW(v.Validar(), EFiscalDFeException);
}

TEST(Validador, DigitoCalculadoNaMensagem) {
  struct {
    TFiscalValTipoDocto Tipo;
    std::string Documento, Mensagem;
  } const casos[] = {
      {docCPF, "529.982.247-26", "CPF inválido... Dígito calculado: 25"},
      {docCNPJ, "11.222.333/0001-18", "CNPJ inválido... Digito calculado: 81"},
      {docPIS, "120.56789.02-3", "PIS inválido... Dígito calculado: 9"},
      {docCartaoCredito, "4111111111111112", "Número de Cartão inválido... Dígito calculado: 1"},
      {docRenavam, "12345678901", "Renavam inválido... Dígito calculado: 0"},
      {docRenavam, "12345678900", ""},
  };
  TFiscalValidador v;
  v.ExibeDigitoCorreto = true;
  for (const auto &c : casos) {
    v.TipoDocto = c.Tipo;
    v.SetDocumento(c.Documento);
    EXPECT_EQ(v.Validar(), c.Mensagem.empty()) << c.Documento;
    EXPECT_EQ(v.MsgErro(), c.Mensagem) << c.Documento;
  }
}

TEST(Validador, UF) {
  EXPECT_EQ(ConferirDocumento(docUF, "SP"), "");
  EXPECT_EQ(ConferirDocumento(docUF, "ex"), "");
  EXPECT_EQ(ConferirDocumento(docUF, "XX"), "UF inválido: XX");
  EXPECT_EQ(ConferirDocumento(docUF, "S"), "UF inválido: S");
  EXPECT_EQ(ConferirDocumento(docUF, "SP,RJ"), "UF inválido: SP,RJ");
  // Two neighbours of the list are still not one state.
  EXPECT_EQ(ConferirDocumento(docUF, "RJ,RN"), "UF inválido: RJ,RN");
  EXPECT_EQ(ConferirDocumento(docUF, "TO,EX"), "UF inválido: TO,EX");
}

TEST(Validador, CalculadoraModulo10EPesosDecrescentes) {
  TFiscalCalcDigito c;
  c.Documento = "7992739871";  // Luhn example: check digit 3
  c.MultiplicadorInicial = 2;
  c.MultiplicadorFinal = 1;
  c.FormulaDigito = frModulo10;
  c.Calcular();
  EXPECT_EQ(c.DigitoFinal, 3);
  EXPECT_EQ(c.SomaDigitos, 67);
  EXPECT_EQ(c.ModuloFinal, 7);

  c.CalculoPadrao();
  c.Documento = "1A";
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos, 3);  // letters weigh nothing by default
  c.LetrasPorCodigoASCII = true;
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos, 17 * 2 + 3);
}

TEST(Validador, OutrosTipos) {
  EXPECT_EQ(ConferirDocumento(docPIS, "120.56789.02-9"), "");
  EXPECT_NE(ConferirDocumento(docPIS, "120.56789.02-3"), "");
  EXPECT_EQ(ConferirDocumento(docCEP, "01310-100"), "");
  EXPECT_NE(ConferirDocumento(docCEP, "0131010"), "");
  EXPECT_EQ(ConferirDocumento(docCartaoCredito, "4111111111111111"), "");
  EXPECT_NE(ConferirDocumento(docCartaoCredito, "4111111111111112"), "");
  EXPECT_EQ(ConferirDocumento(docEmail, "  fiscal@loja.com.br "), "");
  EXPECT_NE(ConferirDocumento(docEmail, "fiscal@loja"), "");
  EXPECT_NE(ConferirDocumento(docEmail, "fiscal loja@x.com"), "");
  EXPECT_EQ(ConferirDocumento(docPlacaMercosul, "ABC-1D23"), "");
  EXPECT_EQ(ConferirDocumento(docPlacaMercosul, "abc1234"), "");
  EXPECT_NE(ConferirDocumento(docPlacaMercosul, "AB1-1D23"), "");
  EXPECT_EQ(ConferirDocumento(docCNS, "700000000000005"), "");
  EXPECT_NE(ConferirDocumento(docCNS, "700000000000006"), "");
  // Kinds without a published rule never pass as checked.
  EXPECT_EQ(ConferirDocumento(docSuframa, "123456789"), "Validação de SUFRAMA não disponível.");
  EXPECT_EQ(ConferirDocumento(docEmail, ""), "E-Mail não pode ser vazio.");
}
