// Helpers of the lookups that need no database.
#include <gtest/gtest.h>

#include "app/Consultas.h"
#include "app/Erros.h"

namespace {

TEST(FiltrarDigitos, SoOsAlgarismosEmOrdem) {
  // Only the characters '0' to '9' are kept, in their order; a null string comes back null.
  EXPECT_EQ(FiltrarDigitos(QStringLiteral("A1-B2 C3")), QStringLiteral("123"));
  EXPECT_EQ(FiltrarDigitos(QString()), QString());
  EXPECT_EQ(FiltrarDigitos(QStringLiteral("(65) 3322-1100")), QStringLiteral("6533221100"));
  EXPECT_EQ(FiltrarDigitos(QStringLiteral("529.982.247-25")), QStringLiteral("52998224725"));
  // Only '0'..'9': other scripts' digits and superscripts are dropped.
  EXPECT_EQ(FiltrarDigitos(QStringLiteral("٣4²5")), QStringLiteral("45"));
}

TEST(ValorInteiro, ComoACamadaDeBancoLeUmCampoInteiro) {
  // A null field reads as 0, and a double is rounded to the nearest integer, so 2.6 gives 3.
  EXPECT_EQ(ValorInteiro(QVariant(), QStringLiteral("X")), 0);
  EXPECT_EQ(ValorInteiro(QVariant(42), QStringLiteral("X")), 42);
  EXPECT_EQ(ValorInteiro(QVariant(qlonglong(-7)), QStringLiteral("X")), -7);
  EXPECT_EQ(ValorInteiro(QVariant(3.0), QStringLiteral("X")), 3);
  EXPECT_EQ(ValorInteiro(QVariant(2.6), QStringLiteral("X")), 3);
  // Spaces around a numeric string are ignored.
  EXPECT_EQ(ValorInteiro(QVariant(QStringLiteral(" 5103403 ")), QStringLiteral("X")), 5103403);
  // Text with letters, an empty string, and values too large for an int (2 to the 40th, 1e12) all
  // throw EBancoDados.
  for (const QVariant &ruim : {QVariant(QStringLiteral("12a")), QVariant(QStringLiteral("")),
                               QVariant(qlonglong(1) << 40), QVariant(1e12)})
    EXPECT_THROW(ValorInteiro(ruim, QStringLiteral("X")), EBancoDados)
        << ruim.toString().toStdString();
  try {
    ValorInteiro(QVariant(QStringLiteral("abc")), QStringLiteral("PARAMETROS.COD_CAIXA"));
    FAIL() << "deveria falhar";
  } catch (const EBancoDados &e) {
    // The message quotes the raw value and the field name given by the caller.
    EXPECT_STREQ(e.what(),
                 "O valor \"abc\" do campo PARAMETROS.COD_CAIXA não é um número inteiro válido.");
  }
}

}  // namespace
