#include "operations/time_arithmetic.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

std::string text(const Object& o, std::string_view key) {
  const auto* s = o.at(std::string(key)).AsString();
  return s != nullptr ? *s : "(not text)";
}

OperationOutcome add(const char* zone, const char* time, const char* duration,
                     const char* overflow = nullptr, const char* disambiguation = nullptr) {
  Object data{{"timezone", Value(zone)}, {"time", Value(time)}, {"duration", Value(duration)}};
  if (overflow != nullptr) {
    data.emplace("overflow", Value(overflow));
  }
  if (disambiguation != nullptr) {
    data.emplace("disambiguation", Value(disambiguation));
  }
  return handleAddTimeRequest(Value(data));
}

// Temporal's ZonedDateTime.add, as its polyfill answers these.
TEST(AddTime, AddsCalendarUnitsOnTheWallClockAndTimeExactly) {
  struct Case {
    const char* Zone;
    const char* Time;
    const char* Duration;
    const char* Start;
    const char* Result;
    const char* Normal;  // the duration as the answer writes it
  };
  const Case cases[] = {
      // A calendar day across the change to summer time is 23 hours; PT24H is 24.
      {"America/Los_Angeles", "2020-03-08 00:00", "P1D", "2020-03-08T00:00:00-08:00",
       "2020-03-09T00:00:00-07:00", "P1D"},
      {"America/Los_Angeles", "2020-03-08 00:00", "PT24H", "2020-03-08T00:00:00-08:00",
       "2020-03-09T01:00:00-07:00", "PT24H"},
      {"America/Los_Angeles", "2020-03-07 01:30", "P1DT1H", "2020-03-07T01:30:00-08:00",
       "2020-03-08T03:30:00-07:00", "P1DT1H"},
      // The kept wall-clock time falls in the gap: compatible moves it forward.
      {"America/Los_Angeles", "2020-03-07 02:30", "P1D", "2020-03-07T02:30:00-08:00",
       "2020-03-08T03:30:00-07:00", "P1D"},
      {"UTC", "2019-01-31", "P1M", "2019-01-31T00:00:00Z", "2019-02-28T00:00:00Z", "P1M"},
      {"UTC", "2020-01-31", "P1M", "2020-01-31T00:00:00Z", "2020-02-29T00:00:00Z", "P1M"},
      {"UTC", "2020-02-29", "P1Y", "2020-02-29T00:00:00Z", "2021-02-28T00:00:00Z", "P1Y"},
      {"UTC", "2019-01-31", "P1M1D", "2019-01-31T00:00:00Z", "2019-03-01T00:00:00Z", "P1M1D"},
      {"UTC", "2019-03-31", "-P1M", "2019-03-31T00:00:00Z", "2019-02-28T00:00:00Z", "-P1M"},
      {"UTC", "2026-01-01", "pt1.5h", "2026-01-01T00:00:00Z", "2026-01-01T01:30:00Z", "PT1H30M"},
      {"UTC", "2026-01-01", "P2W", "2026-01-01T00:00:00Z", "2026-01-15T00:00:00Z", "P2W"},
      {"+05:30", "2026-12-31 23:00", "PT1H", "2026-12-31T23:00:00+05:30",
       "2027-01-01T00:00:00+05:30", "PT1H"},
      {"UTC", "0001-01-01", "P9998Y11M30DT23H59M59S", "0001-01-01T00:00:00Z",
       "9999-12-31T23:59:59Z", "P9998Y11M30DT23H59M59S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Time + " + " + c.Duration);
    testing::CapturedLog log;
    auto outcome = add(c.Zone, c.Time, c.Duration);
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "时间计算成功");
    const auto& r = *outcome.Result.AsObject();
    EXPECT_EQ(text(*r.at("start").AsObject(), "datetime"), c.Start);
    EXPECT_EQ(text(*r.at("result").AsObject(), "datetime"), c.Result);
    EXPECT_EQ(text(r, "duration"), c.Normal);
  }
}

TEST(AddTime, EachTimeSaysItsZoneWeekdayAndIsoWeek) {
  auto outcome = add("America/New_York", "2026-12-31 20:00", "P1D");
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& result = *outcome.Result.AsObject()->at("result").AsObject();
  EXPECT_EQ(text(result, "datetime"), "2027-01-01T20:00:00-05:00");
  EXPECT_EQ(text(result, "timezone"), "America/New_York");
  EXPECT_EQ(text(result, "utc_offset"), "-05:00");
  EXPECT_FALSE(*result.at("is_dst").AsBool());
  EXPECT_EQ(*result.at("timestamp").AsInt(), 1798851600);
  EXPECT_EQ(text(result, "day_of_week"), "Friday");
  EXPECT_EQ(text(result, "iso_week"), "2026-W53");  // 2026 has 53 ISO weeks
  auto monday = add("UTC", "2027-01-04", "PT0S");
  ASSERT_TRUE(monday.Success);
  const auto& start = *monday.Result.AsObject()->at("start").AsObject();
  EXPECT_EQ(text(start, "day_of_week"), "Monday");
  EXPECT_EQ(text(start, "iso_week"), "2027-W01");
}

// A duration in words adds what its ISO 8601 text adds, and the answer writes that text's normal
// form: the same answer, byte for byte, across a change of offset and at a month's end.
TEST(AddTime, DurationsInWordsAnswerAsTheirIsoText) {
  struct Case {
    const char* Words;
    const char* Iso;
  };
  const Case cases[] = {
      {"90 days", "P90D"},
      {"3h", "PT3H"},
      {"1h30m", "PT1H30M"},
      {"2 weeks", "P2W"},
      {"1 year 2 months", "P1Y2M"},
      {"45 min", "PT45M"},
      {"30s", "PT30S"},
      {"1.5 hours", "PT1.5H"},
      {"-2 days", "-P2D"},
      {"3天", "P3D"},
      {"2小时30分钟", "PT2H30M"},
      {"1个月", "P1M"},
      {"2周", "P2W"},
      {"1年", "P1Y"},
      {"半小时", "PT30M"},
      {"1 day 1 hour", "P1DT1H"},
      {"24 hours", "PT24H"},
      {"-1 month", "-P1M"},
  };
  for (const char* zone : {"America/Los_Angeles", "UTC", "Asia/Kathmandu"}) {
    for (const char* time : {"2020-03-07 02:30", "2020-01-31 12:00", "2020-03-31"}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zone) + " " + time + " + " + c.Words);
        testing::CapturedLog log;
        auto words = add(zone, time, c.Words);
        auto iso = add(zone, time, c.Iso);
        ASSERT_TRUE(iso.Success) << iso.Message;
        EXPECT_EQ(words.Message, iso.Message);
        EXPECT_EQ(words.Result, iso.Result);
      }
    }
  }
}

// Times in the forms people write, added to as their ISO text is.
TEST(AddTime, TimesInWordsStartWhereTheirIsoTextDoes) {
  struct Case {
    const char* Written;
    const char* Iso;
  };
  const Case cases[] = {
      {"2020/03/08 9:30 pm", "2020-03-08 21:30"},
      {"2020年3月8日 2:30", "2020-03-08 02:30"},  // in the gap: compatible, as for the ISO text
      {"2020年3月8日", "2020-03-08"},
      {"2020-03-08 2am", "2020-03-08 02:00"},
      {"2020-03-08 12am +08:00", "2020-03-08T00:00:00+08:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Written);
    testing::CapturedLog log;
    auto written = add("America/Los_Angeles", c.Written, "P1D");
    auto iso = add("America/Los_Angeles", c.Iso, "P1D");
    ASSERT_TRUE(iso.Success) << iso.Message;
    EXPECT_EQ(written.Result, iso.Result);
  }
}

TEST(AddTime, RefusesWhatItCannotAddOrRead) {
  struct Case {
    OperationOutcome Outcome;
    const char* Message;
  };
  const Case cases[] = {
      {add("UTC", "2019-01-31", "P1M", "reject"), "时间计算失败: 日期不存在"},
      {add("UTC", "2019-01-31", "P1M", "Reject"), "时间计算失败: 无效的选项"},
      {add("UTC", "2019-01-31", "PT0.5S"), "时间计算失败: 无效的时长"},
      {add("UTC", "2019-01-31", "P"), "时间计算失败: 无效的时长"},
      {add("UTC", "2019-01-31", "1 day ago"), "时间计算失败: 无效的时长"},
      {add("Mars/Olympus", "2019-01-31", "P1D"), "时间计算失败: 未知的时区"},
      {add("UTC", "2019-02-30", "P1D"), "时间计算失败: 无效的时间"},
      {add("UTC", "9999-12-31", "P1D"), "时间计算失败: 无效的时间"},
      {add("UTC", "0001-01-01", "-PT1S"), "时间计算失败: 无效的时间"},
      {add("UTC", "2026-01-01", "P4294967295Y"), "时间计算失败: 无效的时间"},
      {add("America/Los_Angeles", "2020-03-08 02:30", "P1D", nullptr, "reject"),
       "时间计算失败: 本地时间不存在"},
      {add("America/Los_Angeles", "2020-03-08 02:30", "P1D", nullptr, "sometimes"),
       "时间计算失败: 无效的选项"},
      {handleAddTimeRequest(Value(Object{})), "时间计算失败: 无效的时长"},
      {handleAddTimeRequest(Value(Object{{"duration", Value(1.0)}})), "时间计算失败: 无效的时长"},
      {handleAddTimeRequest(Value(5.0)), "数据格式无效"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.Outcome.Success);
    EXPECT_TRUE(c.Outcome.Result.IsNull());
    EXPECT_EQ(c.Outcome.Message, c.Message);
  }
}

}  // namespace
}  // namespace quenlo
