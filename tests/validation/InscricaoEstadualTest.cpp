#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/validation/Validador.h"

namespace {

struct CasoIE {
  std::string UF;
  std::string IE;
};

// Registrations worked out by hand from each state's published rule.
const std::vector<CasoIE> Validas = {
    {"AC", "01.004.823/001-12"}, {"AL", "240000048"},          {"AP", "030123459"},
    {"AM", "11.111.111-0"},      {"BA", "123456-63"},          {"BA", "1000003-06"},
    {"BA", "0700000-96"},        {"CE", "06000001-5"},         {"DF", "07.300001.001-09"},
    {"ES", "999.999.99-0"},      {"GO", "10.987.654-7"},       {"MA", "120000385"},
    {"MT", "0013000001-9"},      {"MS", "283123451"},          {"MG", "062.307.904/0081"},
    {"PA", "15-999999-5"},       {"PB", "06000001-5"},         {"PR", "123.45678-50"},
    {"PE", "0321418-40"},        {"PE", "18.1.001.0000004-9"}, {"PI", "012345679"},
    {"RJ", "99.999.99-3"},       {"RN", "20.040.040-1"},       {"RN", "2000400400"},
    {"RS", "224/3658792"},       {"RO", "0000000062521-3"},    {"RO", "101.62521-3"},
    {"RR", "24006628-1"},        {"SC", "251.040.852"},        {"SP", "110.042.490.114"},
    {"SP", "P-01100424.3/002"},  {"SE", "27123456-3"},         {"TO", "29.01.022783-6"},
    {"TO", "290102278"},         {"sp", "110042490114"},       {"GO", "110944020"},
    {"GO", "110944021"},
};

}  // namespace

TEST(InscricaoEstadual, NumerosValidosDeVariosEstados) {
  for (const auto &c : Validas)
    EXPECT_EQ(ConferirInscEstadual(c.IE, c.UF), "") << c.UF << " " << c.IE;
}

TEST(InscricaoEstadual, QualquerOutroDigitoFinalEhRecusado) {
  for (const auto &c : Validas) {
    if (c.UF == "GO" && c.IE.rfind("11094402", 0) == 0) continue;
    if (c.IE[0] == 'P') continue;  // SP rural: the last three digits are a sequence
    std::string ie = c.IE;
    char &ultimo = ie.back();
    ultimo = ultimo == '9' ? '0' : static_cast<char>(ultimo + 1);
    EXPECT_NE(ConferirInscEstadual(ie, c.UF), "") << c.UF << " " << ie;
  }
}

TEST(InscricaoEstadual, Mensagens) {
  EXPECT_EQ(ConferirInscEstadual("110042490114", ""), "Informe a UF no campo Complemento");
  EXPECT_EQ(ConferirInscEstadual("110042490114", "XX"), "UF inválido: XX");
  EXPECT_EQ(ConferirInscEstadual("ISENTO", "SP"), "");
  EXPECT_EQ(ConferirInscEstadual("isento", "RJ"), "");
  EXPECT_EQ(ConferirInscEstadual("", "SP"), "Inscrição Estadual não pode ser vazio.");
  EXPECT_EQ(ConferirInscEstadual("11004249011A", "SP"),
            "Caracteres inválidos na Inscrição Estadual");
  EXPECT_EQ(ConferirInscEstadual("11004249011", "SP"),
            "Tamanho inválido: Esperado 12 caracteres, mas foram digitados somente 11 caracteres.");
  EXPECT_EQ(ConferirInscEstadual("110042490115", "SP"), "Dígito verificador inválido.");
  EXPECT_EQ(ConferirInscEstadual("250000048", "AL"),
            "Insc.Estadual inválida para AL: Dígito 2 deveria ser 4");
  EXPECT_EQ(ConferirInscEstadual("241000048", "AL"),
            "Insc.Estadual inválida para AL: Dígito 3 deveria ser 0, 3, 5, 7 ou 8");
  EXPECT_EQ(ConferirInscEstadual("123456789", "EX"), "Insc.Estadual inválida para EX");
}

TEST(InscricaoEstadual, DigitoCalculadoEAjusteDeTamanho) {
  TFiscalValidador v;
  v.TipoDocto = docInscEst;
  v.Complemento = "SP";
  v.ExibeDigitoCorreto = true;
  v.SetDocumento("110.042.490.115");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.DigitoCalculado(), "04");
  EXPECT_EQ(v.MsgErro(), "Dígito verificador inválido... Calculado: 04");

  TFiscalValidador mt;
  mt.TipoDocto = docInscEst;
  mt.Complemento = "MT";
  mt.SetDocumento("130000019");
  EXPECT_FALSE(mt.Validar());
  mt.AjustarTamanho = true;
  EXPECT_TRUE(mt.Validar()) << mt.MsgErro();
  EXPECT_EQ(mt.DoctoValidado(), "00130000019");
}
