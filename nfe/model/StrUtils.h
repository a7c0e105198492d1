// Small text helpers shared by every layer.  Texts are UTF-8 in std::string;
// case folding here is ASCII only (codes, tags, keys and state abbreviations).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace str {

// The characters Trim removes.
constexpr bool IsBlankChar(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
}
// Nothing but those (or nothing at all): what Trim makes empty, without the copy.
constexpr bool IsBlank(std::string_view s) noexcept {
  for (char c : s)
    if (!IsBlankChar(c)) return false;
  return true;
}
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
// Only the characters '0'..'9', in order.
std::string OnlyNumber(std::string_view s);
bool IsAllDigits(std::string_view s);  // false for an empty text
std::string PadLeft(std::string_view s, std::size_t width, char fill = ' ');
std::string PadRight(std::string_view s, std::size_t width, char fill = ' ');
// Every occurrence of `from`, left to right and not overlapping, replaced by
// `to` (what is put in is not searched again); one pass over the text.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> Split(std::string_view s, char sep);
// Delphi's StrToIntDef / StrToInt64Def: surrounding blanks allowed, anything
// else gives the default.
int StrToIntDef(std::string_view s, int def);
// The text in the 8-bit Western code page (ISO-8859-1) that hashes defined
// over the Windows "ANSI" text expect: Latin-1 characters become their byte,
// anything else "?".
std::string Utf8ParaLatin1(std::string_view texto);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);

}  // namespace str
