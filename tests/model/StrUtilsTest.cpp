#include <gtest/gtest.h>

#include <string>

#include "nfe/model/StrUtils.h"

// Replacement runs left to right without overlaps and never searches what it
// put in, so a replacement containing the pattern cannot loop or double.
TEST(StrUtils, ReplaceAll) {
  struct {
    std::string texto, de, para, esperado;
  } const casos[] = {
      {"a&amp;b&amp;", "&amp;", "&", "a&b&"},
      {"&amp;amp;", "&amp;", "&", "&amp;"},
      {"aaaa", "aa", "a", "aa"},
      {"x'y'", "'", "''", "x''y''"},
      {"linha\r\n\r\nfim\r", "\r\n", "", "linhafim\r"},
      {"sem nada", "zz", "y", "sem nada"},
      {"abc", "", "y", "abc"},
      {"", "a", "b", ""},
  };
  for (const auto &c : casos)
    EXPECT_EQ(str::ReplaceAll(c.texto, c.de, c.para), c.esperado) << c.texto << " / " << c.de;

  // One pass: a long text of many shrinking replacements stays linear.
  std::string longo;
  for (int i = 0; i < 200000; ++i) longo += "&lt;";
  EXPECT_EQ(str::ReplaceAll(longo, "&lt;", "<"), std::string(200000, '<'));
}

// IsBlank answers what Trim would make empty, for every character Trim drops
// and one it keeps.
TEST(StrUtils, IsBlankAgreesWithTrim) {
  const std::string casos[] = {"", " ", "\t\r\n\f\v", std::string(3, '\0'), " a ", "\xA0", "x"};
  for (const auto &c : casos) EXPECT_EQ(str::IsBlank(c), str::Trim(c).empty()) << '"' << c << '"';
  EXPECT_TRUE(str::IsBlank(" \n"));
  EXPECT_FALSE(str::IsBlank(" . "));
}
