#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nfe/xml/ChaveAcesso.h"

namespace {

// Restores the random source after each test that replaces it.
class ChaveAcesso : public ::testing::Test {
protected:
  void TearDown() override { SetSorteioCodigoNumericoForTesting({}); }

  // Feeds the draw from a fixed list.
  static void Sorteios(std::vector<std::int64_t> valores) {
    auto fila = std::make_shared<std::deque<std::int64_t>>(valores.begin(), valores.end());
    SetSorteioCodigoNumericoForTesting([fila]() -> std::int64_t {
      if (fila->empty()) {
        ADD_FAILURE() << "unexpected draw";
        return 1;
      }
      const std::int64_t v = fila->front();
      fila->pop_front();
      return v;
    });
  }
};

const TDateTime Outubro2021 = EncodeDateTime(2021, 10, 8, 14, 5, 9);

}  // namespace

TEST_F(ChaveAcesso, ExemploDaChaveComCNPJPontuado) {
  const std::string chave =
      ComporChaveAcesso(35, "11.222.333/0001-81", 1, 65, 12345, 1, 123, Outubro2021);
  // 35 2110 11222333000181 65 001 000000123 1 00012345 + check digit 3
  EXPECT_EQ(chave, "35211011222333000181650010000001231000123453");
  EXPECT_EQ(chave.size(), 44u);
  EXPECT_EQ(DigitoDaChave(chave), 3);
  EXPECT_EQ(CodigoNumericoDaChave(chave), 12345);
  EXPECT_EQ(CodigoNumericoDaChave("NFe" + chave), 12345);
  EXPECT_EQ(DigitoDaChave("NFe" + chave), 3);
  EXPECT_TRUE(ChaveDeAcessoValida(chave));
  EXPECT_TRUE(ChaveDeAcessoValida("NFe" + chave));
}

TEST_F(ChaveAcesso, NumeroDeDezDigitosEhCortadoNosNovePrimeiros) {
  const std::string chave =
      ComporChaveAcesso(35, "11222333000181", 1, 65, 12345, 1, 1234567891LL, Outubro2021);
  EXPECT_EQ(chave.substr(25, 9), "123456789");
  EXPECT_EQ(chave, "35211011222333000181650011234567891000123453");
}

TEST_F(ChaveAcesso, PartesLongasSaoCortadasECurtasPreenchidas) {
  const std::string chave = ComporChaveAcesso(5, "191", 1234, 5, 123456789, 12, 7, Outubro2021);
  EXPECT_EQ(chave.substr(0, 2), "05");
  EXPECT_EQ(chave.substr(6, 14), "00000000000191");
  EXPECT_EQ(chave.substr(20, 2), "05");
  EXPECT_EQ(chave.substr(22, 3), "123");
  EXPECT_EQ(chave.substr(34, 1), "1");
  EXPECT_EQ(chave.substr(35, 8), "12345678");
}

TEST_F(ChaveAcesso, CodigoZeroEhSorteadoForaDosProibidos) {
  // Every forbidden value and the note number itself are drawn again.
  Sorteios({0, 11111111, 12345678, 1234567, 90123456, 123, 99999999, 4711});
  const std::string chave = ComporChaveAcesso(35, "11222333000181", 1, 65, 0, 1, 123, Outubro2021);
  EXPECT_EQ(CodigoNumericoDaChave(chave), 4711);
  EXPECT_EQ(DigitoDaChave(chave), DigitoModulo11(chave.substr(0, 43)));

  Sorteios({55555555, 42});
  EXPECT_EQ(
      CodigoNumericoDaChave(ComporChaveAcesso(35, "11222333000181", 1, 65, -1, 1, 1, Outubro2021)),
      42);
  // Below -1 there is no draw: the code is 0.
  Sorteios({});
  EXPECT_EQ(
      CodigoNumericoDaChave(ComporChaveAcesso(35, "11222333000181", 1, 65, -5, 1, 1, Outubro2021)),
      0);
}

TEST_F(ChaveAcesso, ListaDeCodigosProibidos) {
  const std::vector<std::int64_t> proibidos = {0,        11111111, 22222222, 33333333, 44444444,
                                               55555555, 66666666, 77777777, 88888888, 99999999,
                                               12345678, 23456789, 34567890, 45678901, 56789012,
                                               67890123, 78901234, 89012345, 90123456, 1234567};
  for (auto p : proibidos) EXPECT_TRUE(CodigoNumericoProibido(p, 5)) << p;
  EXPECT_TRUE(CodigoNumericoProibido(5, 5));
  EXPECT_FALSE(CodigoNumericoProibido(12345679, 5));
  EXPECT_FALSE(CodigoNumericoProibido(123456, 5));
}

TEST_F(ChaveAcesso, SorteioVerdadeiroRespeitaFaixaESemente) {
  SemearCodigoNumerico(2024);
  std::vector<int> primeira;
  for (int i = 0; i < 200; ++i) {
    const int c = GerarCodigoNumerico(777);
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 99999998);
    EXPECT_FALSE(CodigoNumericoProibido(c, 777));
    primeira.push_back(c);
  }
  EXPECT_GT(std::set<int>(primeira.begin(), primeira.end()).size(), 190u);
  SemearCodigoNumerico(2024);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(GerarCodigoNumerico(777), primeira[i]);
}

TEST_F(ChaveAcesso, RestoZeroOuUmDaDigitoZero) {
  // Weighted sums of these 43 digits leave remainder 0 and 1.
  EXPECT_EQ(DigitoModulo11("3521101122233300018165001000000123100012002"), 0);
  EXPECT_EQ(DigitoModulo11("3521101122233300018165001000000123100012008"), 0);
  EXPECT_EQ(DigitoModulo11("3521101122233300018165001000000123100012345"), 3);
  // Weights restart at 2 after 9: 1 at the 9th place from the right weighs 2.
  EXPECT_EQ(DigitoModulo11("100000000"), 9);
  EXPECT_EQ(DigitoModulo11("10000000"), 2);
  EXPECT_EQ(DigitoModulo11(""), 0);
}

TEST_F(ChaveAcesso, CNPJAlfanumericoNaChave) {
  // The first CNPJ digit is the modulo-11 digit of the base with letters at
  // ASCII - 48: the same rule the key's digit uses.
  EXPECT_EQ(DigitoModulo11("12ABC34501DE"), 3);
  EXPECT_EQ(DigitoModulo11("12ABC34501DE3"), 5);
  EXPECT_EQ(DigitoModulo11("XT9CDVWJ0001"), 7);
  EXPECT_EQ(DigitoModulo11("XT9CDVWJ00017"), 2);

  const std::string chave =
      ComporChaveAcesso(35, "12.ABC.345/01DE-35", 1, 65, 12345, 1, 123, Outubro2021);
  EXPECT_EQ(chave,
            "35211012ABC34501DE3565001000000123100012345"
            "4");
  EXPECT_TRUE(ChaveDeAcessoValida(chave));
  EXPECT_TRUE(ChaveDeAcessoValida("NFe" + chave));
  EXPECT_EQ(ApenasNumerosChave("NFe" + chave), chave);
  EXPECT_EQ(CodigoNumericoDaChave("NFe" + chave), 12345);
  EXPECT_EQ(DigitoDaChave("NFe" + chave), 4);

  std::string trocado = chave;
  trocado[43] = '5';
  EXPECT_FALSE(ChaveDeAcessoValida(trocado));
  // A letter outside the CNPJ part is no key.
  std::string letraNoNumero = chave;
  letraNoNumero[30] = 'A';
  EXPECT_FALSE(ChaveDeAcessoValida(letraNoNumero));
}

TEST_F(ChaveAcesso, ValidadeDaChave) {
  const std::string boa = "35211011222333000181650010000001231000123453";
  struct Caso {
    std::string Chave;
    bool Valida;
  };
  const std::vector<Caso> casos = {
      {boa, true},
      {"3521 1011 2223 3300 0181 6500 1000 0001 2310 0012 3453", true},
      {boa.substr(0, 43), false},
      {boa + "0", false},
      {boa.substr(0, 43) + "4", false},  // wrong check digit
      // State 99 and month 13 are invalid even with a matching check digit.
      {"99211011222333000181650010000001231000123450", false},
      {"35211311222333000181650010000001231000123454", false},
      // Issuer CNPJ with a wrong check digit.
      {"35211011222333000118650010000001231000123459", false},
      {"", false},
  };
  for (const auto &c : casos) {
    EXPECT_EQ(ChaveDeAcessoValida(c.Chave), c.Valida) << c.Chave;
  }
  // Check digits above were worked out so that only the named part is wrong.
  EXPECT_EQ(DigitoModulo11("9921101122233300018165001000000123100012345"), 0);
  EXPECT_EQ(DigitoModulo11("3521131122233300018165001000000123100012345"), 4);
  EXPECT_EQ(DigitoModulo11("3521101122233300011865001000000123100012345"), 9);
}

TEST_F(ChaveAcesso, SerieDePessoaFisicaConfereCPF) {
  // Series 920 of model 65: the issuer is the CPF at positions 10-20.
  const std::string chave = ComporChaveAcesso(35, "52998224725", 920, 65, 12345, 1, 1, Outubro2021);
  EXPECT_EQ(chave.substr(6, 14), "00052998224725");
  EXPECT_TRUE(ChaveDeAcessoValida(chave));
  // The same number under a normal series is checked as a CNPJ and fails.
  EXPECT_FALSE(
      ChaveDeAcessoValida(ComporChaveAcesso(35, "52998224725", 1, 65, 12345, 1, 1, Outubro2021)));
  // Model 58 starts at series 920; 910 is not reserved there.
  EXPECT_FALSE(
      ChaveDeAcessoValida(ComporChaveAcesso(35, "52998224725", 910, 58, 12345, 1, 1, Outubro2021)));
  EXPECT_TRUE(
      ChaveDeAcessoValida(ComporChaveAcesso(35, "52998224725", 920, 58, 12345, 1, 1, Outubro2021)));
}

TEST_F(ChaveAcesso, CodigoNumericoDoModelo59TemSeisDigitos) {
  const std::string chave =
      ComporChaveAcesso(35, "11222333000181", 1, 59, 12345678, 1, 1, Outubro2021);
  EXPECT_EQ(CodigoNumericoDaChave(chave), 345678);
  EXPECT_EQ(CodigoNumericoDaChave("abc"), 0);
  EXPECT_EQ(DigitoDaChave("123"), 0);
}

TEST(InteiroComZeros, PreencheECorta) {
  EXPECT_EQ(InteiroComZeros(7, 3), "007");
  EXPECT_EQ(InteiroComZeros(123, 3), "123");
  EXPECT_EQ(InteiroComZeros(12345, 3), "123");
  EXPECT_EQ(InteiroComZeros(0, 8), "00000000");
  EXPECT_EQ(InteiroComZeros(5, 0), "");
}
