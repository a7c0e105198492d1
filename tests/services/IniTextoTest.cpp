#include <gtest/gtest.h>

#include <string>

#include "nfe/services/IniTexto.h"

namespace {

TEST(IniTexto, ReadsSectionsKeysAndCommentsIgnoringCase) {
  const TIniTexto ini(
      "; comment before any section\n"
      "orphan=ignored\n"
      "[NFe_MT_P]\n"
      "NFeAutorizacao_4.00 = https://a/b?x=1&y=2 \n"
      ";NfeStatusServico_4.00=commented out\n"
      "  # not a comment and no equals sign: ignored\n"
      "Usar=NFe_SVRS_P\n"
      "\n"
      "[ nfe_svrs_p ]\n"
      "RecepcaoEvento_4.00=https://svrs\n");

  ASSERT_EQ(ini.Secoes().size(), 2u);
  EXPECT_EQ(ini.Secoes()[0].Nome(), "NFe_MT_P");
  EXPECT_EQ(ini.Secoes()[1].Nome(), "nfe_svrs_p");

  EXPECT_TRUE(ini.ExisteSecao("nfe_mt_p"));
  EXPECT_TRUE(ini.ExisteSecao("NFE_SVRS_P"));
  EXPECT_FALSE(ini.ExisteSecao("NFe_MT"));
  // The value keeps everything after the first '=', without the blanks around it.
  EXPECT_EQ(ini.Ler("NFE_MT_P", "nfeautorizacao_4.00"), "https://a/b?x=1&y=2");
  EXPECT_EQ(ini.Ler("NFe_MT_P", "NfeStatusServico_4.00", "none"), "none");
  EXPECT_EQ(ini.Ler("NFe_SVRS_P", "recepcaoevento_4.00"), "https://svrs");
  EXPECT_EQ(ini.Ler("Missing", "Usar", "dflt"), "dflt");
  EXPECT_FALSE(ini.Secao("NFe_MT_P")->ExisteChave("orphan"));

  const auto &chaves = ini.Secao("NFe_MT_P")->Chaves();
  ASSERT_EQ(chaves.size(), 2u);
  EXPECT_EQ(chaves[0].first, "NFeAutorizacao_4.00");
  EXPECT_EQ(chaves[1].first, "Usar");
}

TEST(IniTexto, AcceptsBomCrLfAndLoneCrAndMissingFinalNewline) {
  const TIniTexto ini("\xEF\xBB\xBF[A]\r\nk1=v1\r\n[B]\rk2=v2\rk3=v3");
  ASSERT_EQ(ini.Secoes().size(), 2u);
  EXPECT_EQ(ini.Secoes()[0].Nome(), "A");
  EXPECT_EQ(ini.Ler("A", "k1"), "v1");
  EXPECT_EQ(ini.Ler("B", "k2"), "v2");
  EXPECT_EQ(ini.Ler("B", "k3"), "v3");
}

TEST(IniTexto, RepeatedSectionsMergeAndTheFirstValueOfAKeyWins) {
  const TIniTexto ini("[A]\nk=first\n[B]\nx=1\n[a]\nK=second\nj=2\n");
  ASSERT_EQ(ini.Secoes().size(), 2u);
  EXPECT_EQ(ini.Ler("A", "k"), "first");
  EXPECT_EQ(ini.Ler("A", "j"), "2");
  EXPECT_EQ(ini.Secao("A")->Chaves().size(), 2u);
}

TEST(IniTexto, EmptyValuesAndOddLinesAreHarmless) {
  const TIniTexto ini("[A]\nempty=\n=no key\n[unclosed\n[]\nin_empty_name=1\n");
  const TIniSecao *a = ini.Secao("A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->ExisteChave("empty"));
  EXPECT_EQ(a->Ler("empty", "dflt"), "");
  EXPECT_EQ(a->Chaves().size(), 1u);
  EXPECT_EQ(ini.Ler("", "in_empty_name"), "1");
  EXPECT_TRUE(TIniTexto("").Secoes().empty());
}

}  // namespace
