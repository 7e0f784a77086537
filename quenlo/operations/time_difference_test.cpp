#include "operations/time_difference.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

struct UnitOptions {
  const char* Largest = nullptr;
  const char* Smallest = nullptr;
  const char* Mode = nullptr;
};

OperationOutcome difference(const char* zone, const char* start, const char* end,
                            UnitOptions options = {}) {
  Object data{{"timezone", Value(zone)}, {"start", Value(start)}, {"end", Value(end)}};
  for (auto [key, value] :
       {std::pair{"largest_unit", options.Largest}, std::pair{"smallest_unit", options.Smallest},
        std::pair{"rounding_mode", options.Mode}}) {
    if (value != nullptr) {
      data.emplace(key, Value(value));
    }
  }
  return handleTimeDifferenceRequest(Value(data));
}

// From today to tomorrow is one calendar day wherever it is asked, a 23-hour one included; a
// second run if midnight passed between the two readings of now.
TEST(TimeDifference, FromTodayToTomorrowIsOneDay) {
  for (const char* zoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Sao_Paulo"}) {
    std::string duration;
    for (int attempt = 0; attempt < 2 && duration != "P1D"; ++attempt) {
      testing::CapturedLog log;
      auto outcome = difference(zoneName, "today", "tomorrow");
      ASSERT_TRUE(outcome.Success) << outcome.Message;
      duration = *outcome.Result.AsObject()->at("duration").AsString();
    }
    EXPECT_EQ(duration, "P1D") << zoneName;
  }
}

struct DifferenceCase {
  const char* Zone;
  const char* Start;
  const char* End;
  UnitOptions Options;
  const char* Duration;
  std::int64_t TotalSeconds;
};

void expectDifferences(std::span<const DifferenceCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Start + " until " + c.End);
    testing::CapturedLog log;
    auto outcome = difference(c.Zone, c.Start, c.End, c.Options);
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "时间差计算成功");
    const auto& r = *outcome.Result.AsObject();
    EXPECT_EQ(*r.at("duration").AsString(), c.Duration);
    EXPECT_EQ(*r.at("total_seconds").AsInt(), c.TotalSeconds);
  }
}

// Temporal's ZonedDateTime.until, as its polyfill answers these; copied, not mended.
TEST(TimeDifference, CountsCalendarUnitsOnTheWallClockThenExactTime) {
  const DifferenceCase cases[] = {
      {"America/Los_Angeles",
       "2020-03-07T02:30:00-08:00",
       "2020-03-08T03:30:00-07:00",
       {},
       "P1D",
       86400},
      // The wall clock is less than a day apart, though 24.5 hours pass.
      {"America/Los_Angeles",
       "2020-10-31T01:45:00-07:00",
       "2020-11-01T01:15:00-08:00",
       {},
       "PT24H30M",
       88200},
      {"America/Los_Angeles",
       "2020-10-31T01:45:00-07:00",
       "2020-11-01T01:15:00-08:00",
       {.Largest = "days"},
       "PT24H30M",
       88200},
      {"America/Los_Angeles",
       "2020-10-31T01:45:00-07:00",
       "2020-11-01T01:15:00-08:00",
       {.Smallest = "seconds"},
       "P1DT30M",
       88200},
      {"America/Los_Angeles",
       "2020-11-01T01:15:00-08:00",
       "2020-10-31T01:45:00-07:00",
       {},
       "-PT23H30M",
       -88200},
      {"UTC", "2019-01-31", "2019-02-28", {.Largest = "months"}, "P28D", 2419200},
      // 11 of that day's 23 hours: under half a day.
      {"America/Los_Angeles",
       "2020-03-07 00:00",
       "2020-03-08T12:00:00-07:00",
       {.Smallest = "days", .Mode = "halfExpand"},
       "P1D",
       126000},
      {"Asia/Kolkata",
       "2026-06-15 12:00",
       "2027-12-25 00:00",
       {.Largest = "years"},
       "P1Y6M9DT12H",
       48168000},
      {"UTC", "2026-01-01", "2026-01-01T01:30:00Z", {.Largest = "auto"}, "PT1H30M", 5400},
      {"UTC", "2026-01-01", "2026-03-01", {.Largest = "weeks"}, "P8W3D", 5097600},
      {"UTC",
       "2026-01-01",
       "2026-01-01T00:00:50Z",
       {.Smallest = "minutes", .Mode = "halfEven"},
       "PT1M",
       50},
      {"UTC", "2026-01-01", "2026-01-01", {}, "PT0S", 0},
  };
  expectDifferences(cases);
}

// Next to changes of offset, where Temporal's rounding window moves or holds a skipped day. Each
// row is checked against temporal-polyfill, or decided where Temporal's own steps fail an
// assertion (the comments say how).
TEST(TimeDifference, RoundsExactlyNextToChangesOfOffset) {
  const DifferenceCase cases[] = {
      // 01:10 EST comes after 01:50 EDT of the same day: two days have passed on the wall clock.
      {"America/New_York",
       "2026-10-30T01:50:00-04:00",
       "2026-11-01T01:10:00-05:00",
       {.Smallest = "days"},
       "P2D",
       174000},
      {"America/New_York",
       "2026-10-30T01:50:00-04:00",
       "2026-11-01T01:10:00-05:00",
       {.Smallest = "weeks", .Mode = "ceil"},
       "P1W",
       174000},
      // Kiritimati skipped 1994-12-31: rounding a span within one day to seconds changes nothing.
      {"Pacific/Kiritimati",
       "1995-01-01 22:56",
       "1995-01-01 16:54",
       {.Largest = "days"},
       "-PT6H2M",
       -21720},
      {"Pacific/Kiritimati",
       "1995-01-01 22:56",
       "1995-01-01 16:54",
       {.Largest = "days", .Smallest = "seconds"},
       "-PT6H2M",
       -21720},
      {"Pacific/Kiritimati",
       "1995-01-02 02:00",
       "1995-01-01 16:54",
       {.Largest = "days", .Smallest = "minutes"},
       "-PT9H6M",
       -32760},
      // Zero and minus one day name the same instant here; the count is the unrounded one's.
      {"Pacific/Kiritimati",
       "1994-12-31 19:00",
       "1994-12-31 15:00",
       {.Largest = "months", .Smallest = "days"},
       "PT0S",
       -14400},
      // Apia skipped 2011-12-30: minus 12 and minus 13 days name the same instant.
      {"Pacific/Apia",
       "2012-01-12 19:18",
       "2011-12-31 08:31",
       {.Largest = "days", .Smallest = "days", .Mode = "halfTrunc"},
       "-P12D",
       -1075620},
      {"Pacific/Apia",
       "2012-01-12 19:18",
       "2011-12-31 08:31",
       {.Largest = "days", .Smallest = "days", .Mode = "expand"},
       "-P14D",
       -1075620},
  };
  expectDifferences(cases);
}

TEST(TimeDifference, GivesEachComponentWithTheSign) {
  auto outcome =
      difference("Asia/Kolkata", "2027-12-25 00:00", "2026-06-15 12:00", {.Largest = "years"});
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& r = *outcome.Result.AsObject();
  EXPECT_EQ(*r.at("duration").AsString(), "-P1Y6M9DT12H");
  EXPECT_EQ(*r.at("years").AsInt(), -1);
  EXPECT_EQ(*r.at("months").AsInt(), -6);
  EXPECT_EQ(*r.at("weeks").AsInt(), 0);
  EXPECT_EQ(*r.at("days").AsInt(), -9);
  EXPECT_EQ(*r.at("hours").AsInt(), -12);
  EXPECT_EQ(*r.at("minutes").AsInt(), 0);
  EXPECT_EQ(*r.at("seconds").AsInt(), 0);
  EXPECT_EQ(*r.at("start").AsObject()->at("datetime").AsString(), "2027-12-25T00:00:00+05:30");
}

TEST(TimeDifference, RefusesOptionsTemporalRefuses) {
  struct Case {
    UnitOptions Options;
    const char* Message;
  };
  const Case cases[] = {
      {{.Largest = "hours", .Smallest = "days"}, "时间差计算失败: 无效的选项"},
      {{.Largest = "fortnights"}, "时间差计算失败: 无效的选项"},
      {{.Smallest = "Days"}, "时间差计算失败: 无效的选项"},
      {{.Mode = "round"}, "时间差计算失败: 无效的选项"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(difference("UTC", "2026-01-01", "2026-02-01", c.Options).Message, c.Message);
  }
  EXPECT_EQ(handleTimeDifferenceRequest(Value(Object{{"rounding_mode", Value(5.0)}})).Message,
            "时间差计算失败: 无效的选项");
  EXPECT_EQ(difference("Mars/Olympus", "2026-01-01", "2026-02-01").Message,
            "时间差计算失败: 未知的时区");
  EXPECT_EQ(difference("UTC", "2026-13-01", "2026-02-01").Message, "时间差计算失败: 无效的时间");
  // The largest unit is days by default, or the smallest when that is larger.
  auto months = difference("UTC", "2026-01-01", "2026-03-20", {.Smallest = "months"});
  ASSERT_TRUE(months.Success) << months.Message;
  EXPECT_EQ(*months.Result.AsObject()->at("duration").AsString(), "P2M");
}

}  // namespace
}  // namespace quenlo
