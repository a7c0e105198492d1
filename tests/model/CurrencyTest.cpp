#include <gtest/gtest.h>

#include <clocale>

#include "nfe/model/Currency.h"

TEST(Currency, DoubleAssignmentRoundsTiesToEvenAtFourthPlace) {
  struct Case {
    double in;
    std::int64_t raw;
  };
  const Case cases[] = {
      {0.00005, 0},
      {0.00015, 2},
      {0.00025, 2},
      {0.000250001, 3},
      {-0.00005, 0},
      {-0.00015, -2},
      {1.23456, 12346},
      {2.675, 26750},
      {0.1 + 0.2, 3000},
      {-1234.56785, -12345678},
      {99999.99995, 1000000000},
  };
  for (const auto &c : cases) EXPECT_EQ(Currency(c.in).Raw(), c.raw) << c.in;
}

TEST(Currency, ParseIsExactAndRoundsExtraPlacesToEven) {
  struct Case {
    const char *in;
    std::int64_t raw;
  };
  const Case cases[] = {
      {"12.3456", 123456},
      {"12,3456", 123456},
      {" 10 ", 100000},
      {".5", 5000},
      {"-0.00005", 0},
      {"0.00015", 2},
      {"0.000150000000000001", 2},
      {"0.00025", 2},
      {"0.000250000000000001", 3},
      {"-7.99995", -80000},
  };
  for (const auto &c : cases) {
    auto v = Currency::Parse(c.in);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(v->Raw(), c.raw) << c.in;
  }
  for (const char *bad : {"", "-", "1.2.3", "1e3", "abc", "1 2"})
    EXPECT_FALSE(Currency::Parse(bad)) << bad;
}

TEST(Currency, ArithmeticRoundsProductAndQuotientToEven) {
  EXPECT_EQ((Currency(3) * Currency(0.3333)).Raw(), 9999);
  // 0.0005 * 0.5 = 0.00025 -> tie -> 0.0002
  EXPECT_EQ((Currency(0.0005) * Currency(0.5)).Raw(), 2);
  EXPECT_EQ((Currency(0.0015) * Currency(0.5)).Raw(), 8);  // 0.00075 -> 0.0008
  EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
  EXPECT_EQ((Currency(-10) / Currency(3)).Raw(), -33333);
  EXPECT_EQ((Currency(1) / Currency(0)).Raw(), 0);
  EXPECT_EQ(Currency(1.5) + Currency(2) - Currency(0.25), Currency(3.25));
  EXPECT_LT(Currency(-1), Currency(0));
}

TEST(Currency, TextIsLocaleIndependentWithTiesToEven) {
  std::setlocale(LC_ALL, "pt_BR.UTF-8");  // may be absent; the output must not care
  EXPECT_EQ(Currency(1234.5).ToString(2), "1234.50");
  EXPECT_EQ(Currency(0.125).ToString(2), "0.12");
  EXPECT_EQ(Currency(0.135).ToString(2), "0.14");
  EXPECT_EQ(Currency(-0.125).ToString(2), "-0.12");
  EXPECT_EQ(Currency(-0.005).ToString(2), "0.00");
  EXPECT_EQ(Currency(7).ToString(0), "7");
  EXPECT_EQ(Currency(12.5).ToPlainString(), "12.5");
  EXPECT_EQ(Currency(-3).ToPlainString(), "-3");
  EXPECT_EQ(Currency(0.0001).ToPlainString(), "0.0001");
  EXPECT_EQ(Currency(0.125).RoundHalfUp(2), Currency(0.13));
  EXPECT_EQ(Currency(-0.125).RoundHalfUp(2), Currency(-0.13));
  EXPECT_EQ(Currency(0.125).Round(2), Currency(0.12));
  std::setlocale(LC_ALL, "C");
}

TEST(Currency, RoundHalfEvenOnDoublesReadsTheWrittenDecimal) {
  EXPECT_DOUBLE_EQ(RoundHalfEven(2.675, 2), 2.68);
  EXPECT_DOUBLE_EQ(RoundHalfEven(2.665, 2), 2.66);
  EXPECT_DOUBLE_EQ(RoundHalfEven(1.23456789015, 10), 1.2345678902);
}
