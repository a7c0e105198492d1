#include "Currency.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t Pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Divides with rounding to nearest, ties to even.  `den` is positive.
__int128 DivHalfEven(__int128 num, __int128 den) {
  __int128 q = num / den;
  __int128 r = num % den;
  if (r == 0) return q;
  const bool negative = r < 0;
  __int128 twice = (negative ? -r : r) * 2;
  if (twice > den || (twice == den && (q % 2 != 0))) q += negative ? -1 : 1;
  return q;
}

std::int64_t Saturate(__int128 v) {
  constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v > hi ? hi : (v < lo ? lo : v));
}

// Reads [sign] digits [sep digits] as a count of units of 10^-keep, rounding
// the extra places ties to even.
std::optional<__int128> ParseScaled(std::string_view s, int keep) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  __int128 value = 0;
  int fracDigits = 0;
  bool sawSep = false, sawDigit = false;
  int roundDigit = -1;         // first digit beyond the kept places
  bool stickyNonZero = false;  // any non-zero digit after roundDigit
  for (char c : s) {
    if (c == '.' || c == ',') {
      if (sawSep) return std::nullopt;
      sawSep = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    sawDigit = true;
    const int d = c - '0';
    if (!sawSep) {
      value = value * 10 + d;
      if (value > (static_cast<__int128>(1) << 100)) return std::nullopt;
    } else if (fracDigits < keep) {
      value = value * 10 + d;
      ++fracDigits;
    } else if (roundDigit < 0) {
      roundDigit = d;
    } else if (d != 0) {
      stickyNonZero = true;
    }
  }
  if (!sawDigit) return std::nullopt;
  for (; fracDigits < keep; ++fracDigits) value *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (stickyNonZero || value % 2 != 0))) ++value;
  return negative ? -value : value;
}

}  // namespace

Currency::Currency(double value) noexcept {
  if (!std::isfinite(value)) return;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return;
  auto parsed = ParseScaled(std::string_view(buf, res.ptr - buf), 4);
  if (parsed) FRaw = Saturate(*parsed);
}

std::optional<Currency> Currency::Parse(std::string_view text) noexcept {
  auto parsed = ParseScaled(text, 4);
  if (!parsed) return std::nullopt;
  constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
  if (*parsed > hi || *parsed < -hi) return std::nullopt;
  return FromRaw(static_cast<std::int64_t>(*parsed));
}

Currency Currency::Round(int decimals) const noexcept {
  if (decimals >= 4) return *this;
  if (decimals < 0) decimals = 0;
  const std::int64_t f = Pow10(4 - decimals);
  return FromRaw(Saturate(DivHalfEven(FRaw, f) * f));
}

Currency Currency::RoundHalfUp(int decimals) const noexcept {
  if (decimals >= 4) return *this;
  if (decimals < 0) decimals = 0;
  const std::int64_t f = Pow10(4 - decimals);
  std::int64_t q = FRaw / f, r = FRaw % f;
  if (r != 0 && (r < 0 ? -r : r) * 2 >= f) q += r < 0 ? -1 : 1;
  return FromRaw(q * f);
}

std::string Currency::ToString(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  const std::int64_t f = Pow10(4 - decimals);
  __int128 scaled = DivHalfEven(FRaw, f);  // in units of 10^-decimals
  const bool negative = scaled < 0;
  unsigned __int128 mag = negative ? -scaled : scaled;
  const std::int64_t unit = Pow10(decimals);
  unsigned __int128 whole = mag / unit;
  unsigned __int128 frac = mag % unit;
  std::string w;
  do {
    w.insert(w.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole != 0);
  std::string out = negative ? "-" + w : w;
  if (decimals > 0) {
    std::string fs(decimals, '0');
    for (int i = decimals - 1; i >= 0; --i) {
      fs[i] = static_cast<char>('0' + static_cast<int>(frac % 10));
      frac /= 10;
    }
    out += '.';
    out += fs;
  }
  return out;
}

std::string Currency::ToPlainString() const {
  std::string s = ToString(4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

Currency operator*(Currency a, Currency b) noexcept {
  __int128 p = static_cast<__int128>(a.Raw()) * b.Raw();
  return Currency::FromRaw(Saturate(DivHalfEven(p, Currency::Scale)));
}

Currency operator/(Currency a, Currency b) noexcept {
  if (b.Raw() == 0) return Currency();
  __int128 num = static_cast<__int128>(a.Raw()) * Currency::Scale;
  __int128 den = b.Raw();
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return Currency::FromRaw(Saturate(DivHalfEven(num, den)));
}

double RoundHalfEven(double value, int decimals) noexcept {
  if (!std::isfinite(value)) return value;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) return value;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return value;
  auto parsed = ParseScaled(std::string_view(buf, res.ptr - buf), decimals);
  if (!parsed) return value;
  return static_cast<double>(*parsed) / static_cast<double>(Pow10(decimals));
}
