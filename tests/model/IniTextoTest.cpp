/*
 * Checks how TIniTexto turns INI text into an ordered list of sections whose names and keys are
 * looked up without regard to case. Lines starting with ';' or '#', even after leading blanks, are
 * skipped. Keys met before any header go to a section with an empty name. A repeated section
 * merges into the first one, and the first value of a key wins while the repeat is recorded. Lines
 * that fit no rule are kept with their 1-based line number for the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "nfe/model/IniTexto.h"

namespace {

TEST(IniTexto, ReadsSectionsKeysAndCommentsIgnoringCase) {
  const TIniTexto ini(
      "; comment before any section\n"
      "orphan=before any section\n"
      "[NFe_MT_P]\n"
      "NFeAutorizacao_4.00 = https://a/b?x=1&y=2 \n"
      ";NfeStatusServico_4.00=commented out\n"
      "  # NfeConsultaProtocolo_4.00=commented out too\n"
      "Usar=NFe_SVRS_P\n"
      "\n"
      "[ nfe_svrs_p ]\n"
      "RecepcaoEvento_4.00=https://svrs\n");

  // Three sections: the unnamed one that "orphan" created, then the two headers. A name loses the
  // blanks inside its brackets but keeps its own case.
  ASSERT_EQ(ini.Secoes().size(), 3u);
  EXPECT_EQ(ini.Secoes()[0].Nome(), "");
  EXPECT_EQ(ini.Secoes()[1].Nome(), "NFe_MT_P");
  EXPECT_EQ(ini.Secoes()[2].Nome(), "nfe_svrs_p");
  EXPECT_EQ(ini.Ler("", "orphan"), "before any section");
  // A '#' line still counts as a comment when blanks come before the '#'.
  EXPECT_FALSE(ini.Secao("NFe_MT_P")->ExisteChave("NfeConsultaProtocolo_4.00"));
  EXPECT_TRUE(ini.LinhasInvalidas().empty());

  EXPECT_TRUE(ini.ExisteSecao("nfe_mt_p"));
  EXPECT_TRUE(ini.ExisteSecao("NFE_SVRS_P"));
  EXPECT_FALSE(ini.ExisteSecao("NFe_MT"));
  // The value keeps everything after the first '=', without the blanks around it.
  EXPECT_EQ(ini.Ler("NFE_MT_P", "nfeautorizacao_4.00"), "https://a/b?x=1&y=2");
  // A commented-out key does not exist, so the default given is returned.
  EXPECT_EQ(ini.Ler("NFe_MT_P", "NfeStatusServico_4.00", "none"), "none");
  EXPECT_EQ(ini.Ler("NFe_SVRS_P", "recepcaoevento_4.00"), "https://svrs");
  EXPECT_EQ(ini.Ler("Missing", "Usar", "dflt"), "dflt");
  // Keys of the unnamed section do not leak into the sections after it.
  EXPECT_FALSE(ini.Secao("NFe_MT_P")->ExisteChave("orphan"));

  const auto &chaves = ini.Secao("NFe_MT_P")->Chaves();
  ASSERT_EQ(chaves.size(), 2u);
  EXPECT_EQ(chaves[0].Nome, "NFeAutorizacao_4.00");
  EXPECT_EQ(chaves[0].Linha, 4);
  EXPECT_EQ(chaves[1].Nome, "Usar");
  EXPECT_EQ(chaves[1].Linha, 7);
}

TEST(IniTexto, AcceptsBomCrLfAndLoneCrAndMissingFinalNewline) {
  // The BOM is dropped, so the first name is "A" and not BOM+"A". The lines are [A]=1, k1=2,
  // [B]=3, k2=4 and k3=5, and the last line is read without a final newline.
  const TIniTexto ini("\xEF\xBB\xBF[A]\r\nk1=v1\r\n[B]\rk2=v2\rk3=v3");
  ASSERT_EQ(ini.Secoes().size(), 2u);
  EXPECT_EQ(ini.Secoes()[0].Nome(), "A");
  EXPECT_EQ(ini.Ler("A", "k1"), "v1");
  EXPECT_EQ(ini.Ler("B", "k2"), "v2");
  EXPECT_EQ(ini.Ler("B", "k3"), "v3");
  // CR LF is one line break; a lone CR is one too.
  EXPECT_EQ(ini.Secao("B")->Chaves()[1].Linha, 5);
}

TEST(IniTexto, RepeatedSectionsMergeAndTheFirstValueOfAKeyWins) {
  const TIniTexto ini("[A]\nk=first\n[B]\nx=1\n[a]\nK=second\nj=2\n");
  ASSERT_EQ(ini.Secoes().size(), 2u);
  EXPECT_EQ(ini.Ler("A", "k"), "first");
  EXPECT_EQ(ini.Ler("A", "j"), "2");
  // Only k and j remain, because the repeated K adds no second entry.
  EXPECT_EQ(ini.Secao("A")->Chaves().size(), 2u);
  ASSERT_EQ(ini.ChavesRepetidas().size(), 1u);
  EXPECT_EQ(ini.ChavesRepetidas()[0].Numero, 6);
  EXPECT_EQ(ini.ChavesRepetidas()[0].Secao, "A");
  EXPECT_EQ(ini.ChavesRepetidas()[0].Chave, "K");
}

TEST(IniTexto, EmptyValuesAndOddLinesAreHarmless) {
  // Lines: [A]=1, empty=2, "=no key"=3, "[unclosed"=4, "[]"=5, in_empty_name=6. "[]" is a valid
  // header with an empty name, so its key is read with "".
  const TIniTexto ini("[A]\nempty=\n=no key\n[unclosed\n[]\nin_empty_name=1\n");
  const TIniSecao *a = ini.Secao("A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->ExisteChave("empty"));
  EXPECT_EQ(a->Ler("empty", "dflt"), "");
  // "=no key" does not become a key with an empty name; only "empty" is stored.
  EXPECT_EQ(a->Chaves().size(), 1u);
  EXPECT_EQ(ini.Ler("", "in_empty_name"), "1");
  // Empty text yields no sections at all; the unnamed section appears only when a key precedes the
  // first header.
  EXPECT_TRUE(TIniTexto("").Secoes().empty());
  // Kept aside for the caller: a key without a name, an unclosed section.
  ASSERT_EQ(ini.LinhasInvalidas().size(), 2u);
  EXPECT_EQ(ini.LinhasInvalidas()[0].Numero, 3);
  EXPECT_EQ(ini.LinhasInvalidas()[0].Texto, "=no key");
  EXPECT_EQ(ini.LinhasInvalidas()[1].Numero, 4);
  EXPECT_EQ(ini.LinhasInvalidas()[1].Texto, "[unclosed");
}

}  // namespace
