#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// Days between 1970-01-01 and 1899-12-30.
constexpr long long kUnixEpochOffsetDays = 25569;

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int &year, int &month, int &day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

std::mutex gClockMutex;
std::function<TDateTime()> gNow;
std::function<int()> gOffset;

int SystemUtcOffsetMinutes() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::string Pad(int v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochOffsetDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + milliSecond) / 86400000.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int milliSecond) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, milliSecond);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Work in whole milliseconds so that 23:59:59.9996 becomes the next day
  // instead of second 60.
  long long ms = std::llround(std::fabs(value) * 86400000.0);
  long long days = ms / 86400000;
  long long msOfDay = ms % 86400000;
  if (value < 0) days = -days;
  TDateTimeParts p;
  CivilFromDays(days - kUnixEpochOffsetDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(msOfDay / 3600000);
  p.Minute = static_cast<int>(msOfDay / 60000 % 60);
  p.Second = static_cast<int>(msOfDay / 1000 % 60);
  p.MilliSecond = static_cast<int>(msOfDay % 1000);
  return p;
}

TDateTime DateOf(TDateTime value) {
  auto p = DecodeDateTime(value);
  return EncodeDate(p.Year, p.Month, p.Day);
}

TDateTime TimeOf(TDateTime value) {
  auto p = DecodeDateTime(value);
  return EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
}

int DayOfWeek(TDateTime value) {
  // 1899-12-30 was a Saturday.
  long long d = static_cast<long long>(std::floor(DateOf(value)));
  long long r = ((d % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(r) + 1;
}

TDateTime Now() {
  {
    std::lock_guard lock(gClockMutex);
    if (gNow) return gNow();
  }
  using namespace std::chrono;
  const auto now = system_clock::now();
  const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

int CurrentUtcOffsetMinutes() {
  {
    std::lock_guard lock(gClockMutex);
    if (gOffset) return gOffset();
  }
  return SystemUtcOffsetMinutes();
}

void SetNowForTesting(std::function<TDateTime()> now) {
  std::lock_guard lock(gClockMutex);
  gNow = std::move(now);
}

void SetUtcOffsetForTesting(std::function<int()> offsetMinutes) {
  std::lock_guard lock(gClockMutex);
  gOffset = std::move(offsetMinutes);
}

std::string FormatDateTime(const std::string &pattern, TDateTime value) {
  const auto p = DecodeDateTime(value);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    auto at = [&](const char *tok) {
      return pattern.compare(i, std::char_traits<char>::length(tok), tok) == 0;
    };
    if (at("yyyy")) {
      out += Pad(p.Year, 4);
      i += 4;
    } else if (at("yy")) {
      out += Pad(p.Year % 100, 2);
      i += 2;
    } else if (at("mm")) {
      out += Pad(p.Month, 2);
      i += 2;
    } else if (at("dd")) {
      out += Pad(p.Day, 2);
      i += 2;
    } else if (at("hh")) {
      out += Pad(p.Hour, 2);
      i += 2;
    } else if (at("nn")) {
      out += Pad(p.Minute, 2);
      i += 2;
    } else if (at("ss")) {
      out += Pad(p.Second, 2);
      i += 2;
    } else if (at("zzz")) {
      out += Pad(p.MilliSecond, 3);
      i += 3;
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}
