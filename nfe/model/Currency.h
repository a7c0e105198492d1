// Fixed-point money: a signed 64-bit count of ten-thousandths.
//
// Every amount, quantity and rate of a note travels as Currency so that a
// total never drifts by a cent because of binary floating point.  Values
// computed from doubles or from wider decimal texts are rounded to four
// places, to nearest with ties to even, the moment they are stored.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class Currency {
public:
  static constexpr std::int64_t Scale = 10000;

  constexpr Currency() noexcept = default;

  // Whole numbers convert exactly (Delphi lets an integer be assigned to a
  // currency variable; so do we).
  template <typename I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) constexpr Currency(I whole) noexcept
      : FRaw(static_cast<std::int64_t>(whole) * Scale) {}

  // A computed double is rounded to the nearest ten-thousandth, ties to even.
  // The double's shortest decimal form decides the tie, so 0.00005 (which is
  // not exact in binary) still counts as a tie.
  Currency(double value) noexcept;

  static constexpr Currency FromRaw(std::int64_t raw) noexcept {
    Currency c;
    c.FRaw = raw;
    return c;
  }

  // Reads a plain decimal text ("-12.3456789", "10", ".5", "1e3" is refused).
  // Accepts '.' or ',' as decimal separator; extra places are rounded half to
  // even.  Returns nothing when the text is not a number.
  static std::optional<Currency> Parse(std::string_view text) noexcept;

  constexpr std::int64_t Raw() const noexcept { return FRaw; }
  double ToDouble() const noexcept { return static_cast<double>(FRaw) / Scale; }
  constexpr bool IsZero() const noexcept { return FRaw == 0; }

  // Rounds to `decimals` places (0..4), ties to even.
  Currency Round(int decimals) const noexcept;
  // Rounds to `decimals` places (0..4), ties away from zero (how printed
  // reports round).
  Currency RoundHalfUp(int decimals) const noexcept;
  // Integer part towards zero.
  constexpr std::int64_t Trunc() const noexcept { return FRaw / Scale; }

  // Fixed text with exactly `decimals` places (0..4, rounded ties to even) and
  // '.' as separator whatever the process locale: "-1234.50".
  std::string ToString(int decimals = 2) const;
  // Shortest text that reads back to the same value: "12.5", "-3", "0.0001".
  std::string ToPlainString() const;

  constexpr Currency operator-() const noexcept { return FromRaw(-FRaw); }
  constexpr Currency &operator+=(Currency o) noexcept {
    FRaw += o.FRaw;
    return *this;
  }
  constexpr Currency &operator-=(Currency o) noexcept {
    FRaw -= o.FRaw;
    return *this;
  }
  Currency &operator*=(Currency o) noexcept { return *this = *this * o; }
  Currency &operator/=(Currency o) { return *this = *this / o; }

  friend constexpr Currency operator+(Currency a, Currency b) noexcept {
    return FromRaw(a.FRaw + b.FRaw);
  }
  friend constexpr Currency operator-(Currency a, Currency b) noexcept {
    return FromRaw(a.FRaw - b.FRaw);
  }
  // Products and quotients are exact to the last place before rounding (128-bit
  // intermediate), then rounded ties to even.
  friend Currency operator*(Currency a, Currency b) noexcept;
  // Division by zero yields zero: a note with a zero quantity must not crash
  // the writer, which then reports the field instead.
  friend Currency operator/(Currency a, Currency b) noexcept;

  friend constexpr auto operator<=>(Currency a, Currency b) noexcept = default;
  friend constexpr bool operator==(Currency a, Currency b) noexcept = default;

private:
  std::int64_t FRaw = 0;
};

// Rounds a double to `decimals` places with ties to even, reading the double
// by its shortest decimal form (so 2.675 rounds to 2.68 as written, not as
// stored in binary).
double RoundHalfEven(double value, int decimals) noexcept;
