// The Chinese calendar against dates published elsewhere: lunar-javascript's (寿星万年历's
// astronomy and its record of the calendars as promulgated) and the Hong Kong Observatory's
// tables, at the months where implementations part: new moons minutes from midnight, leap months,
// the ends of the range.
#include "chinese_calendar/chinese_calendar.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "util/errors.hpp"

namespace quenlo::chinese {
namespace {

struct DateRow {
  absl::CivilDay Day;
  LunarDate Lunar;
  const char* Why;
};

const DateRow kDates[] = {
    {absl::CivilDay(2027, 1, 4), {2026, 11, false, 27}, "冬月廿七 of 丙午"},
    {absl::CivilDay(2027, 2, 6), {2027, 1, false, 1}, "new moon 23:56 (ICU says 02-07)"},
    {absl::CivilDay(2027, 2, 5), {2026, 12, false, 29}, "除夕 2027: 腊月 has 29 days"},
    {absl::CivilDay(2023, 3, 22), {2023, 2, true, 1}, "闰二月初一"},
    {absl::CivilDay(2023, 4, 20), {2023, 3, false, 1}, "the month after 闰二月"},
    {absl::CivilDay(1954, 2, 3), {1954, 1, false, 1}, "new moon 23:55 (ICU says 02-04)"},
    {absl::CivilDay(2012, 8, 17), {2012, 7, false, 1}, "new moon 23:54"},
    {absl::CivilDay(2018, 11, 8), {2018, 10, false, 1}, "new moon 00:02 (ICU says 11-07)"},
    {absl::CivilDay(2018, 11, 7), {2018, 9, false, 30}, "the day before it"},
    {absl::CivilDay(2030, 2, 3), {2030, 1, false, 1}, "new moon 00:07 (ICU says 02-02)"},
    {absl::CivilDay(2033, 12, 22), {2033, 11, true, 1}, "闰十一月: a leap month after the 11th"},
    {absl::CivilDay(2034, 1, 20), {2033, 12, false, 1}, "腊月 after 闰十一月"},
    {absl::CivilDay(2025, 7, 25), {2025, 6, true, 1}, "闰六月 2025"},
    {absl::CivilDay(1914, 11, 17), {1914, 10, false, 1}, "Beijing mean time: 23:47 there"},
    {absl::CivilDay(1900, 1, 1), {1899, 12, false, 1}, "the first day supported"},
    {absl::CivilDay(1900, 1, 31), {1900, 1, false, 1}, "春节 1900"},
    {absl::CivilDay(2101, 1, 28), {2100, 12, false, 29}, "the last day supported"},
};

TEST(ChineseCalendar, DaysHaveTheLunarDatesPublishedForThem) {
  for (const auto& row : kDates) {
    SCOPED_TRACE(row.Why);
    auto date = lunarDateOf(row.Day);
    ASSERT_TRUE(date) << date.error().message();
    EXPECT_EQ(date->Year, row.Lunar.Year);
    EXPECT_EQ(date->Month, row.Lunar.Month);
    EXPECT_EQ(date->Leap, row.Lunar.Leap);
    EXPECT_EQ(date->Day, row.Lunar.Day);
    auto back = gregorianOf(row.Lunar);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, row.Day);
  }
}

TEST(ChineseCalendar, RefusesDaysOutsideTheRange) {
  for (auto day : {absl::CivilDay(1899, 12, 31), absl::CivilDay(2101, 1, 29),
                   absl::CivilDay(-5000000, 1, 1), absl::CivilDay(5000000, 1, 1)}) {
    SCOPED_TRACE(day.year());
    EXPECT_EQ(lunarDateOf(day).error(), Errc::kCalendarOutOfRange);
    EXPECT_EQ(lunarMonthOf(day).error(), Errc::kCalendarOutOfRange);
    EXPECT_EQ(solarTermOn(day).error(), Errc::kCalendarOutOfRange);
  }
  EXPECT_EQ(lunarDateOf(absl::CivilDay(1899, 12, 31)).error().message(), "超出农历计算范围");
}

struct RefusalRow {
  LunarDate Lunar;
  Errc Reason;
  const char* Why;
};

const RefusalRow kRefusals[] = {
    {{2024, 2, true, 1}, Errc::kMissingLeapMonth, "2024 has no leap month"},
    {{2023, 3, true, 1}, Errc::kMissingLeapMonth, "2023's leap month is the second"},
    {{2023, 2, true, 30}, Errc::kNonexistentDate, "闰二月 2023 has 29 days"},
    {{2026, 12, false, 30}, Errc::kNonexistentDate, "腊月 2026 has 29 days"},
    {{2026, 13, false, 1}, Errc::kNonexistentDate, "no 13th month"},
    {{2026, 0, false, 1}, Errc::kNonexistentDate, "no month 0"},
    {{2026, 1, false, 0}, Errc::kNonexistentDate, "no day 0"},
    {{2026, 1, false, 31}, Errc::kNonexistentDate, "no day 31"},
    {{2026, INT_MIN, false, INT_MAX}, Errc::kNonexistentDate, "extreme month and day"},
    {{1899, 11, false, 29}, Errc::kCalendarOutOfRange, "1899-12-31"},
    {{1899, 1, false, 1}, Errc::kCalendarOutOfRange, "lunar 1899 before its last month"},
    {{2101, 1, false, 1}, Errc::kCalendarOutOfRange, "lunar 2101"},
    {{INT_MAX, 1, false, 1}, Errc::kCalendarOutOfRange, "the largest year"},
    {{INT_MIN, 1, false, 1}, Errc::kCalendarOutOfRange, "the smallest year"},
};

TEST(ChineseCalendar, RefusesLunarDatesThatDoNotExistOrLieOutsideTheRange) {
  for (const auto& row : kRefusals) {
    SCOPED_TRACE(row.Why);
    auto day = gregorianOf(row.Lunar);
    ASSERT_FALSE(day);
    EXPECT_EQ(day.error(), row.Reason);
  }
  EXPECT_EQ(gregorianOf({2024, 2, true, 1}).error().message(), "该年没有这个闰月");
}

TEST(ChineseCalendar, YearsHaveTwelveMonthsOrThirteenWithOneLeap) {
  // 2023 (闰二月) and 2033 (闰十一月, which belongs to 2033 though it ends in 2034).
  struct Row {
    int Year;
    int Leap;  // 0 for none
    absl::CivilDay NewYear;
  };
  for (auto row :
       {Row{2023, 2, absl::CivilDay(2023, 1, 22)}, Row{2026, 0, absl::CivilDay(2026, 2, 17)},
        Row{2033, 11, absl::CivilDay(2033, 1, 31)}}) {
    SCOPED_TRACE(row.Year);
    auto months = monthsOfYear(row.Year);
    ASSERT_TRUE(months);
    ASSERT_EQ(months->size(), row.Leap == 0 ? 12u : 13u);
    EXPECT_EQ(months->front().FirstDay, row.NewYear);
    int leaps = 0;
    for (std::size_t i = 0; i < months->size(); ++i) {
      const auto& month = (*months)[i];
      EXPECT_TRUE(month.Days == 29 || month.Days == 30);
      if (i + 1 < months->size()) {
        EXPECT_EQ(month.FirstDay + month.Days, (*months)[i + 1].FirstDay);
      }
      if (month.Leap) {
        ++leaps;
        EXPECT_EQ(month.Month, row.Leap);
      }
    }
    EXPECT_EQ(leaps, row.Leap == 0 ? 0 : 1);
  }
  EXPECT_EQ(monthsOfYear(1899).error(), Errc::kCalendarOutOfRange);
  EXPECT_EQ(monthsOfYear(2101).error(), Errc::kCalendarOutOfRange);
}

TEST(ChineseCalendar, FlagsTheMonthsWhoseNewMoonIsMinutesFromMidnightInAFarYear) {
  // The Hong Kong Observatory marks 2057-09, 2089-09 and 2097-08 as possibly a day off; 2027-02
  // (23:56) and 2082-07 (23:54) are near midnight too, but ΔT is known well enough for them.
  struct Row {
    int Year;
    absl::CivilDay FirstDay;
    bool Disputed;
  };
  for (auto row :
       {Row{2057, absl::CivilDay(2057, 9, 29), true}, Row{2089, absl::CivilDay(2089, 9, 4), true},
        Row{2097, absl::CivilDay(2097, 8, 7), true}, Row{2027, absl::CivilDay(2027, 2, 6), false},
        Row{2082, absl::CivilDay(2082, 7, 25), false}}) {
    SCOPED_TRACE(row.Year);
    auto months = monthsOfYear(row.Year);
    ASSERT_TRUE(months);
    int disputed = 0;
    for (const auto& month : *months) {
      disputed += month.Disputed ? 1 : 0;
      if (month.FirstDay == row.FirstDay) {
        EXPECT_EQ(month.Disputed, row.Disputed);
      }
    }
    EXPECT_EQ(disputed, row.Disputed ? 1 : 0);
  }
}

TEST(ChineseCalendar, SolarTermsFallWhereLunarJavascriptPutsThem) {
  // lunar-javascript: 立春 2027 at 09:46:18 +08:00, 冬至 2026 at 04:50:14 +08:00. The two
  // extrapolate ΔT apart by a few seconds today.
  struct Row {
    int Year;
    int Index;
    std::int64_t Instant;
  };
  for (auto row : {Row{2027, 2, 1801705578}, Row{2026, 23, 1797886214}}) {
    SCOPED_TRACE(row.Index);
    auto terms = solarTermsOf(row.Year);
    ASSERT_TRUE(terms);
    ASSERT_EQ(terms->size(), 24u);
    const auto& term = (*terms)[static_cast<std::size_t>(row.Index)];
    EXPECT_EQ(term.Index, row.Index);
    EXPECT_NEAR(static_cast<double>(term.Instant), static_cast<double>(row.Instant), 15.0);
  }
  EXPECT_EQ(solarTermLongitude(2), 315);
  EXPECT_EQ(solarTermLongitude(5), 0);
  EXPECT_EQ(solarTermLongitude(23), 270);
  EXPECT_EQ(solarTermsOf(1899).error(), Errc::kCalendarOutOfRange);
  EXPECT_EQ(solarTermsOf(2101).error(), Errc::kCalendarOutOfRange);
  EXPECT_EQ(solarTermsOf(INT_MIN).error(), Errc::kCalendarOutOfRange);
}

TEST(ChineseCalendar, TellsTheTermOfADayAndTheNextOne) {
  auto lichun = solarTermOn(absl::CivilDay(2027, 2, 4));
  ASSERT_TRUE(lichun);
  ASSERT_TRUE(lichun->has_value());
  EXPECT_EQ((*lichun)->Index, 2);
  auto none = solarTermOn(absl::CivilDay(2027, 2, 5));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto next = nextSolarTermAfter(absl::CivilDay(2027, 2, 4));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Index, 3);  // 雨水, 2027-02-19
  // After 冬至 the next term is January's 小寒, of the year after.
  auto xiaohan = nextSolarTermAfter(absl::CivilDay(2100, 12, 31));
  ASSERT_TRUE(xiaohan);
  EXPECT_EQ(xiaohan->Index, 0);
  EXPECT_GT(xiaohan->Instant, 4133894400);  // 2101-01-01T00:00Z
}

TEST(ChineseCalendar, SixteenThreadsAskingAtOnceGetWhatOneThreadGets) {
  const absl::CivilDay days[] = {absl::CivilDay(2027, 1, 4), absl::CivilDay(2023, 3, 22),
                                 absl::CivilDay(1954, 2, 3), absl::CivilDay(2033, 12, 22)};
  std::vector<std::thread> threads;
  std::vector<LunarDate> answers(16 * std::size(days));
  for (std::size_t t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < std::size(days); ++i) {
        auto day = days[(i + t) % std::size(days)];
        answers[t * std::size(days) + (i + t) % std::size(days)] = lunarDateOf(day).value();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto alone = lunarDateOf(days[i % std::size(days)]).value();
    EXPECT_EQ(answers[i].Year, alone.Year);
    EXPECT_EQ(answers[i].Month, alone.Month);
    EXPECT_EQ(answers[i].Leap, alone.Leap);
    EXPECT_EQ(answers[i].Day, alone.Day);
  }
}

}  // namespace
}  // namespace quenlo::chinese
