#include <gtest/gtest.h>

#include "nfe/model/DateTime.h"

TEST(DateTime, EncodesDaysSince1899_12_30) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2021, 10, 8), 44477.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
}

TEST(DateTime, DecodeRoundsToTheMillisecondAcrossMidnight) {
  auto p = DecodeDateTime(EncodeDateTime(2021, 10, 8, 14, 5, 9, 123));
  EXPECT_EQ(p.Year, 2021);
  EXPECT_EQ(p.Month, 10);
  EXPECT_EQ(p.Day, 8);
  EXPECT_EQ(p.Hour, 14);
  EXPECT_EQ(p.Minute, 5);
  EXPECT_EQ(p.Second, 9);
  EXPECT_EQ(p.MilliSecond, 123);
  auto q = DecodeDateTime(EncodeDate(2020, 2, 29) + 0.99999999999);
  EXPECT_EQ(q.Month, 3);
  EXPECT_EQ(q.Day, 1);
  EXPECT_EQ(q.Hour, 0);
}

TEST(DateTime, WeekdayAndFormatting) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2021, 10, 10)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", EncodeDateTime(2021, 12, 31, 23, 59, 5, 7)),
            "31/12/2021 23:59:05.007");
  EXPECT_EQ(FormatDateTime("yymm", EncodeDate(2021, 10, 8)), "2110");
}

TEST(DateTime, ClockSeamFixesNowAndOffset) {
  SetNowForTesting([] { return EncodeDateTime(2020, 1, 2, 3, 4, 5); });
  SetUtcOffsetForTesting([] { return -180; });
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(CurrentUtcOffsetMinutes(), -180);
  SetNowForTesting({});
  SetUtcOffsetForTesting({});
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}
