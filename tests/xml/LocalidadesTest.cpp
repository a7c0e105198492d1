/*
 * Checks the location lookups from Localidades.h against fixed inputs: state code to abbreviation,
 * state code and abbreviation validity, municipality code validity, the country code check and a
 * four-digit year-month string. Each lookup gets valid inputs, near misses and out-of-range values
 * such as zero, negatives and wrong lengths.
 */
#include <gtest/gtest.h>

#include "nfe/xml/Localidades.h"

TEST(Localidades, SiglaDaUF) {
  EXPECT_EQ(SiglaDaUF(35), "SP");
  EXPECT_EQ(SiglaDaUF(12), "AC");
  EXPECT_EQ(SiglaDaUF(17), "TO");
  EXPECT_EQ(SiglaDaUF(53), "DF");
  // 90 maps to "DF" just as 53 does. Any code outside the table, including zero and negatives,
  // gives the empty string.
  EXPECT_EQ(SiglaDaUF(90), "DF");
  EXPECT_EQ(SiglaDaUF(91), "");
  EXPECT_EQ(SiglaDaUF(99), "");
  EXPECT_EQ(SiglaDaUF(0), "");
  EXPECT_EQ(SiglaDaUF(-35), "");
}

TEST(Localidades, CodigoUFEUF) {
  EXPECT_TRUE(CodigoUFValido(90));
  EXPECT_FALSE(CodigoUFValido(91));
  EXPECT_FALSE(CodigoUFValido(10));
  int validos = 0;
  // Counting every code from 0 to 99 pins down that no other code in that range is accepted, so
  // adding or dropping one table entry changes the count.
  for (int c = 0; c < 100; ++c) validos += CodigoUFValido(c) ? 1 : 0;
  EXPECT_EQ(validos, 28);  // 27 states and 90

  EXPECT_TRUE(UFValida("SP"));
  // "EX" is accepted alongside the state abbreviations. The check is case-sensitive and takes
  // exactly two characters.
  EXPECT_TRUE(UFValida("EX"));
  EXPECT_FALSE(UFValida("sp"));
  EXPECT_FALSE(UFValida("XX"));
  EXPECT_FALSE(UFValida(""));
  EXPECT_FALSE(UFValida("SPX"));
}

TEST(Localidades, Municipio) {
  struct Caso {
    int Codigo;
    bool Valido;
  };
  // Changing only the last digit of a valid code (3550300, 3550301, 3550309) makes it invalid. A
  // code also fails if it is not seven digits, if its first two digits are not a state code, or if
  // digits 3-6 are all zero.
  const Caso casos[] = {
      {3550308, true},                                                         // São Paulo
      {5300108, true},                                                         // Brasília
      {3304557, true},                                                         // Rio de Janeiro
      {3550300, false}, {3550301, false},  {3550309, false}, {9999999, true},  // abroad
      {2201919, true},  {2201910, false},  // exception codes are valid only whole
      {5203962, true},  {5203961, false},  {3500000, false},  // digits 3-6 all zero
      {9150308, false},                                       // 91 is no state
      {355030, false},  {35503080, false}, {0, false},       {-3550308, false},
  };
  for (const auto &c : casos) EXPECT_EQ(MunicipioValido(c.Codigo), c.Valido) << c.Codigo;
}

TEST(Localidades, Pais) {
  // PaisValido has three outcomes: 1 for a code in the table, 0 for a code outside it whose check
  // digit agrees, and -1 otherwise. So 1066 gives 0 while 1067 gives -1.
  EXPECT_EQ(PaisValido(1058), 1);  // Brazil
  EXPECT_EQ(PaisValido(132), 1);   // 0132
  EXPECT_EQ(PaisValido(6653), 1);  // last of the table
  EXPECT_EQ(PaisValido(1066), 0);  // not in the table, check digit agrees
  EXPECT_EQ(PaisValido(1067), -1);
  EXPECT_EQ(PaisValido(0), 0);  // 000 -> remainder 0 -> digit 0
  EXPECT_EQ(PaisValido(12345), -1);
  EXPECT_EQ(PaisValido(-1), -1);
}

TEST(Localidades, AnoMes) {
  // The string must be exactly four digits with the last two a month from 01 to 12. "0001" shows
  // that a year part of 00 is allowed.
  EXPECT_TRUE(AnoMesValido("2110"));
  EXPECT_TRUE(AnoMesValido("0001"));
  EXPECT_TRUE(AnoMesValido("9912"));
  EXPECT_FALSE(AnoMesValido("2100"));
  EXPECT_FALSE(AnoMesValido("2113"));
  EXPECT_FALSE(AnoMesValido("211"));
  EXPECT_FALSE(AnoMesValido("21101"));
  EXPECT_FALSE(AnoMesValido("21a0"));
  EXPECT_FALSE(AnoMesValido(""));
}
