// The calendar of China's holidays against the committed files read here on their own, day by
// day: counts and steps over working days against a walk over every day, the examples of the
// notices, and files that are not ours.
#include "holidays/holiday_calendar.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "holidays/holiday_files.hpp"
#include "holidays/workday_steps.hpp"

namespace quenlo::holidays {
namespace {

using absl::CivilDay;

const std::filesystem::path kData = QUENLO_HOLIDAYS_DATA;

// The days the files name, read with Boost.JSON alone: true for a day off, false for a make-up
// working day.
const std::map<CivilDay, bool>& namedDays() {
  static const auto kDays = [] {
    std::map<CivilDay, bool> days;
    for (const auto& entry : std::filesystem::directory_iterator(kData)) {
      std::ifstream file(entry.path());
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      auto document = boost::json::parse(text);
      for (const auto& holiday : document.at("holidays").as_array()) {
        for (const auto& day : holiday.at("days_off").as_array()) {
          CivilDay date;
          EXPECT_TRUE(absl::ParseCivilTime(std::string(day.at("date").as_string()), &date));
          days[date] = true;
        }
        for (const auto& day : holiday.at("make_up_workdays").as_array()) {
          CivilDay date;
          EXPECT_TRUE(absl::ParseCivilTime(std::string(day.as_string()), &date));
          days[date] = false;
        }
      }
    }
    return days;
  }();
  return kDays;
}

bool workdayByWalk(CivilDay day, bool withHolidays) {
  if (withHolidays) {
    auto it = namedDays().find(day);
    if (it != namedDays().end()) {
      return !it->second;
    }
  }
  auto weekday = absl::GetWeekday(day);
  return weekday != absl::Weekday::saturday && weekday != absl::Weekday::sunday;
}

std::int64_t countByWalk(CivilDay start, CivilDay end, bool withHolidays) {
  std::int64_t count = 0;
  for (auto day = start; day < end; ++day) {
    count += workdayByWalk(day, withHolidays) ? 1 : 0;
  }
  return count;
}

CivilDay addByWalk(CivilDay start, std::int64_t days, bool withHolidays) {
  auto day = start;
  for (auto left = days; left != 0;) {
    day += days > 0 ? 1 : -1;
    if (workdayByWalk(day, withHolidays)) {
      left += days > 0 ? -1 : 1;
    }
  }
  return day;
}

const HolidayCalendar& calendar() {
  static const auto kFolder = readHolidayFolder(kData);
  return kFolder.Calendar;
}

TEST(HolidayCalendar, ReadsEveryFileOfTheDataWithoutAProblem) {
  auto folder = readHolidayFolder(kData);
  EXPECT_TRUE(folder.Problems.empty()) << folder.Problems.front();
  EXPECT_EQ(folder.Files, 21U);
  EXPECT_EQ(folder.Calendar.FirstYear(), 2007);
  EXPECT_EQ(folder.Calendar.LastYear(), 2027);
  EXPECT_EQ(folder.Calendar.NamedDays(), static_cast<std::int64_t>(namedDays().size()));
}

TEST(HolidayCalendar, EveryDayOfTheDataYearsIsAsTheFilesSay) {
  int checked = 0;
  for (auto day = CivilDay(2006, 12, 1); day < CivilDay(2028, 2, 1); ++day) {
    ASSERT_EQ(calendar().IsWorkday(day), workdayByWalk(day, true)) << day;
    ++checked;
  }
  EXPECT_GT(checked, 7000);
}

// Spans whose edges are where faults live: a make-up day, a day off, the turn of a year, a year
// without an arrangement, empty spans.
struct Span {
  CivilDay Start;
  CivilDay End;
};
const Span kSpans[] = {
    {CivilDay(2027, 1, 31), CivilDay(2027, 2, 14)},  // from a make-up Sunday to the next
    {CivilDay(2027, 1, 31), CivilDay(2027, 2, 15)},  // ... and past it
    {CivilDay(2027, 2, 1), CivilDay(2027, 2, 15)},
    {CivilDay(2027, 2, 5), CivilDay(2027, 2, 14)},    // the break alone: no working day
    {CivilDay(2027, 9, 26), CivilDay(2027, 10, 10)},  // 国庆 with both make-up days
    {CivilDay(2018, 12, 29), CivilDay(2019, 1, 2)},   // 2019's 元旦 begins in 2018
    {CivilDay(2006, 12, 1), CivilDay(2007, 1, 5)},    // into the first year of data
    {CivilDay(2026, 12, 20), CivilDay(2028, 1, 10)},  // into a year without an arrangement
    {CivilDay(2025, 6, 1), CivilDay(2031, 3, 1)},     // across years without one
    {CivilDay(2000, 1, 1), CivilDay(2040, 1, 1)},     // all of the data and more
    {CivilDay(2027, 5, 8), CivilDay(2027, 5, 8)},     // empty, on a make-up Saturday
    {CivilDay(2027, 5, 8), CivilDay(2027, 5, 9)},     // that day alone
    {CivilDay(2020, 1, 24), CivilDay(2020, 2, 4)},    // 2020's lengthened 春节
    {CivilDay(1, 1, 1), CivilDay(1, 3, 1)},
    {CivilDay(9999, 11, 1), CivilDay(10000, 1, 1)},
};

TEST(HolidayCalendar, CountsWorkingDaysAsAWalkOverTheDays) {
  for (const auto& span : kSpans) {
    SCOPED_TRACE(absl::FormatCivilTime(span.Start) + " to " + absl::FormatCivilTime(span.End));
    EXPECT_EQ(calendar().WorkdaysBetween(span.Start, span.End),
              countByWalk(span.Start, span.End, true));
    EXPECT_EQ(HolidayCalendar().WorkdaysBetween(span.Start, span.End),
              countByWalk(span.Start, span.End, false));
    EXPECT_EQ(weekdaysBetween(span.Start, span.End), countByWalk(span.Start, span.End, false));
  }
}

TEST(HolidayCalendar, CountsAcrossAllFourDigitYearsByWeeks) {
  // 0001-01-01 to 10000-01-01: 3,652,059 days, 521,722 weeks and 5 days from a Monday.
  CivilDay first(1, 1, 1);
  CivilDay end(10000, 1, 1);
  ASSERT_EQ(absl::GetWeekday(first), absl::Weekday::monday);
  auto plain = weekdaysBetween(first, end);
  EXPECT_EQ(plain, 521722 * 5 + 5);
  EXPECT_EQ(calendar().WorkdaysBetween(first, end),
            plain - countByWalk(CivilDay(2006, 1, 1), CivilDay(2028, 1, 1), false) +
                countByWalk(CivilDay(2006, 1, 1), CivilDay(2028, 1, 1), true));
}

TEST(WorkdaySteps, StepAsAWalkOverTheDays) {
  const CivilDay starts[] = {CivilDay(2027, 1, 31),  CivilDay(2027, 2, 4),  CivilDay(2027, 2, 5),
                             CivilDay(2027, 2, 14),  CivilDay(2027, 9, 30), CivilDay(2026, 12, 31),
                             CivilDay(2027, 12, 28), CivilDay(2007, 1, 2),  CivilDay(2019, 5, 5),
                             CivilDay(2035, 6, 1)};
  const std::int64_t steps[] = {0, 1, -1, 2, 5, -5, 7, 20, -20, 250, -250, 1000, -1000, 6000};
  for (auto start : starts) {
    for (auto days : steps) {
      SCOPED_TRACE(absl::FormatCivilTime(start) + " " + std::to_string(days));
      EXPECT_EQ(addWorkdays(calendar(), start, days), addByWalk(start, days, true));
      EXPECT_EQ(addWorkdays(HolidayCalendar(), start, days), addByWalk(start, days, false));
    }
  }
}

TEST(WorkdaySteps, TheFarthestStepsLandOnWorkingDaysTheCountAgreesWith) {
  for (auto days : {kMostWorkdaySteps, -kMostWorkdaySteps}) {
    SCOPED_TRACE(days);
    auto start = CivilDay(5000, 6, 15);
    auto reached = addWorkdays(calendar(), start, days);
    ASSERT_TRUE(calendar().IsWorkday(reached));
    auto counted = days > 0 ? calendar().WorkdaysBetween(start + 1, reached + 1)
                            : -calendar().WorkdaysBetween(reached, start);
    EXPECT_EQ(counted, days);
  }
}

// The State Council's notices, as building-blocks and the notices' own texts give them.
struct Example {
  int Year;
  std::string_view Holiday;
  CivilDay FirstOff;
  CivilDay LastOff;
  std::vector<CivilDay> MakeUp;
  std::vector<CivilDay> Statutory;
};

TEST(HolidayCalendar, HoldsTheNoticesExamples) {
  const Example examples[] = {
      {2027,
       "春节",
       CivilDay(2027, 2, 5),
       CivilDay(2027, 2, 13),
       {CivilDay(2027, 1, 31), CivilDay(2027, 2, 14)},
       {CivilDay(2027, 2, 5), CivilDay(2027, 2, 6), CivilDay(2027, 2, 7), CivilDay(2027, 2, 8)}},
      {2027,
       "国庆节",
       CivilDay(2027, 10, 1),
       CivilDay(2027, 10, 7),
       {CivilDay(2027, 9, 26), CivilDay(2027, 10, 9)},
       {CivilDay(2027, 10, 1), CivilDay(2027, 10, 2), CivilDay(2027, 10, 3)}},
      {2027,
       "劳动节",
       CivilDay(2027, 5, 1),
       CivilDay(2027, 5, 5),
       {CivilDay(2027, 5, 8)},
       {CivilDay(2027, 5, 1), CivilDay(2027, 5, 2)}},
      // 国办发明电〔2006〕49号: "其中18日、19日、20日为法定假日" (正月初一至初三, 1999's rule).
      {2007,
       "春节",
       CivilDay(2007, 2, 18),
       CivilDay(2007, 2, 24),
       {CivilDay(2007, 2, 17), CivilDay(2007, 2, 25)},
       {CivilDay(2007, 2, 18), CivilDay(2007, 2, 19), CivilDay(2007, 2, 20)}},
      {2007,
       "劳动节",
       CivilDay(2007, 5, 1),
       CivilDay(2007, 5, 7),
       {CivilDay(2007, 4, 28), CivilDay(2007, 4, 29)},
       {CivilDay(2007, 5, 1), CivilDay(2007, 5, 2), CivilDay(2007, 5, 3)}},
      // The 2008 notice: "2月6日（除夕）、2月7日（春节）、2月8日（正月初二）为法定节假日"; 端午
      // 6月8日; 中秋 9月14日.
      {2008,
       "春节",
       CivilDay(2008, 2, 6),
       CivilDay(2008, 2, 12),
       {CivilDay(2008, 2, 2), CivilDay(2008, 2, 3)},
       {CivilDay(2008, 2, 6), CivilDay(2008, 2, 7), CivilDay(2008, 2, 8)}},
      {2008, "端午节", CivilDay(2008, 6, 7), CivilDay(2008, 6, 9), {}, {CivilDay(2008, 6, 8)}},
      {2008, "中秋节", CivilDay(2008, 9, 13), CivilDay(2008, 9, 15), {}, {CivilDay(2008, 9, 14)}},
      {2008,
       "元旦",
       CivilDay(2007, 12, 30),
       CivilDay(2008, 1, 1),
       {CivilDay(2007, 12, 29)},
       {CivilDay(2008, 1, 1)}},
  };
  for (const auto& example : examples) {
    SCOPED_TRACE(std::to_string(example.Year) + std::string(example.Holiday));
    const auto* year = calendar().Year(example.Year);
    ASSERT_NE(year, nullptr);
    const Holiday* found = nullptr;
    for (const auto& holiday : year->Holidays) {
      found = holiday.Name == example.Holiday ? &holiday : found;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->DaysOff.front().Date, example.FirstOff);
    EXPECT_EQ(found->DaysOff.back().Date, example.LastOff);
    EXPECT_EQ(static_cast<std::int64_t>(found->DaysOff.size()),
              example.LastOff - example.FirstOff + 1);
    EXPECT_EQ(found->MakeUpWorkdays, example.MakeUp);
    std::vector<CivilDay> statutory;
    for (const auto& day : found->DaysOff) {
      if (day.Kind == DayKind::kStatutory) {
        statutory.push_back(day.Date);
      }
      EXPECT_FALSE(calendar().IsWorkday(day.Date));
    }
    EXPECT_EQ(statutory, example.Statutory);
    EXPECT_EQ(found->StatutoryDays, static_cast<int>(example.Statutory.size()));
    for (auto day : example.MakeUp) {
      EXPECT_TRUE(calendar().IsWorkday(day));
    }
  }
}

TEST(HolidayCalendar, StatutoryDaysFollowTheLawsVersions) {
  // 1999: 元旦 1, 春节 3, 劳动节 3, 国庆 3; 2008: 11 in all; 2025: 13. 2015 had a day of its own
  // (9月3日) that the law does not name.
  const std::pair<int, int> totals[] = {{2007, 10}, {2008, 11}, {2013, 11}, {2014, 11},
                                        {2024, 11}, {2025, 13}, {2026, 13}, {2027, 13}};
  for (auto [year, total] : totals) {
    SCOPED_TRACE(year);
    int sum = 0;
    for (const auto& holiday : calendar().Year(year)->Holidays) {
      sum += holiday.StatutoryDays;
    }
    EXPECT_EQ(sum, total);
  }
}

TEST(HolidayFiles, LeavesOutFilesNotOfOurLayout) {
  auto folder = std::filesystem::path(testing::TempDir()) / "holidays-refusals";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  };
  std::ifstream good(kData / "2027.json");
  std::string text((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  write("2027.json", text);
  write("2026.json", text);                                    // of another year
  write("2025.json", "{\"country\": \"CN\", \"year\": 2025");  // cut short
  write("2024.json", std::string("\0\xff{}", 4));              // NUL and a byte not UTF-8
  write("2023.json", std::string(2 << 20, ' '));               // too large
  auto wrongCount = text;
  wrongCount.replace(wrongCount.find("\"statutory_days\": 1"), 19, "\"statutory_days\": 2");
  write("2022.json", wrongCount);  // the count does not match the days
  write("notes.txt", "not a year");
  write("12345.json", text);
  auto read = readHolidayFolder(folder);
  EXPECT_EQ(read.Files, 1U);
  EXPECT_EQ(read.Problems.size(), 5U);
  EXPECT_EQ(read.Calendar.FirstYear(), 2027);
  EXPECT_EQ(read.Calendar.LastYear(), 2027);

  auto missing = readHolidayFolder(folder / "absent");
  EXPECT_TRUE(missing.Calendar.Empty());
  EXPECT_EQ(missing.Problems.size(), 1U);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quenlo::holidays
