// Date-times as the note model keeps them: a double counting days since
// 1899-12-30 00:00, the fraction being the time of day; 0 means "not set".
//
// The local clock is a seam: tests fix it with SetNowForTesting so that keys,
// stamps and time-zone offsets do not depend on the machine.
#pragma once

#include <functional>
#include <string>

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int milliSecond = 0);
// Nearest millisecond, as Delphi's DecodeDateTime.
TDateTimeParts DecodeDateTime(TDateTime value);
bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// Current local date-time (or the one fixed for tests).
TDateTime Now();
// Current offset of local time from UTC, in minutes (or the one fixed for tests).
int CurrentUtcOffsetMinutes();
// Replaces the clock; an empty function restores the system clock.
void SetNowForTesting(std::function<TDateTime()> now);
void SetUtcOffsetForTesting(std::function<int()> offsetMinutes);

// Formats with the tokens yyyy, yy, mm (month), dd, hh, nn (minutes), ss, zzz;
// every other character is copied.  Locale-independent.
std::string FormatDateTime(const std::string &pattern, TDateTime value);
