#include "operations/zone_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/captured_log.hpp"
#include "zones/tzif_reference.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

const Object& resultOf(const OperationOutcome& outcome) { return *outcome.Result.AsObject(); }

std::string text(const Object& o, std::string_view key) {
  const auto* s = o.at(std::string(key)).AsString();
  return s != nullptr ? *s : "(not text)";
}

// The change's first instant, or "null".
std::string change(const Object& o, std::string_view key) {
  const auto& v = o.at(std::string(key));
  return v.IsNull() ? "null" : text(*v.AsObject(), "datetime");
}

TEST(ZoneInfo, TellsOffsetsDaysAndChangesOfOffset) {
  struct Case {
    const char* Zone;
    const char* Time;
    const char* Datetime;
    const char* Offset;
    const char* Abbreviation;
    bool Dst;
    double HoursInDay;
    const char* StartOfDay;
    const char* Previous;
    const char* Next;
  };
  const Case cases[] = {
      {"America/New_York", "2026-06-15 12:00", "2026-06-15T12:00:00-04:00", "-04:00", "EDT", true,
       24, "2026-06-15T00:00:00-04:00", "2026-03-08T03:00:00-04:00", "2026-11-01T01:00:00-05:00"},
      {"America/New_York", "2026-11-01", "2026-11-01T00:00:00-04:00", "-04:00", "EDT", true, 25,
       "2026-11-01T00:00:00-04:00", "2026-03-08T03:00:00-04:00", "2026-11-01T01:00:00-05:00"},
      // Midnight fell in the gap: the day began at 01:00, and had 23 hours.
      {"America/Sao_Paulo", "2018-11-04", "2018-11-04T01:00:00-02:00", "-02:00", "-02", true, 23,
       "2018-11-04T01:00:00-02:00", "2018-02-17T23:00:00-03:00", "2019-02-16T23:00:00-03:00"},
      // No change of offset since.
      {"America/Sao_Paulo", "2026-06-15 12:00", "2026-06-15T12:00:00-03:00", "-03:00", "-03", false,
       24, "2026-06-15T00:00:00-03:00", "2019-02-16T23:00:00-03:00", "null"},
      {"Australia/Lord_Howe", "2026-10-04 12:00", "2026-10-04T12:00:00+11:00", "+11:00", "+11",
       true, 23.5, "2026-10-04T00:00:00+10:30", "2026-10-04T02:30:00+11:00",
       "2027-04-04T01:30:00+10:30"},
      // A change of abbreviation and daylight saving flag alone (British Standard Time) is none.
      {"Europe/London", "1968-06-01 12:00", "1968-06-01T12:00:00+01:00", "+01:00", "BST", true, 24,
       "1968-06-01T00:00:00+01:00", "1968-02-18T03:00:00+01:00", "1971-10-31T02:00:00Z"},
      // Beyond 2437, where the database's rules still hold.
      {"America/New_York", "3000-06-15 12:00", "3000-06-15T12:00:00-04:00", "-04:00", "EDT", true,
       24, "3000-06-15T00:00:00-04:00", "3000-03-09T03:00:00-04:00", "3000-11-02T01:00:00-05:00"},
      {"America/New_York", "9999-06-15 12:00", "9999-06-15T12:00:00-04:00", "-04:00", "EDT", true,
       24, "9999-06-15T00:00:00-04:00", "9999-03-14T03:00:00-04:00", "9999-11-07T01:00:00-05:00"},
      {"America/New_York", "9999-12-01 12:00", "9999-12-01T12:00:00-05:00", "-05:00", "EST", false,
       24, "9999-12-01T00:00:00-05:00", "9999-11-07T01:00:00-05:00", "null"},
      {"UTC", "2026-06-15T12:00:00Z", "2026-06-15T12:00:00Z", "+00:00", "UTC", false, 24,
       "2026-06-15T00:00:00Z", "null", "null"},
      {"+05:30", "2026-06-15T12:00:00Z", "2026-06-15T17:30:00+05:30", "+05:30", "+0530", false, 24,
       "2026-06-15T00:00:00+05:30", "null", "null"},
  };
  // The version as tzdata.zi states it, read apart from the database's own reading.
  auto version = zones::reference::statedVersion();
  ASSERT_FALSE(version.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Time);
    testing::CapturedLog log;
    auto outcome =
        handleZoneInfoRequest(Value(Object{{"timezone", Value(c.Zone)}, {"time", Value(c.Time)}}));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "时区查询成功");
    const auto& r = resultOf(outcome);
    EXPECT_EQ(text(r, "timezone"), c.Zone);
    EXPECT_EQ(text(r, "datetime"), c.Datetime);
    EXPECT_EQ(text(r, "utc_offset"), c.Offset);
    EXPECT_EQ(text(r, "abbreviation"), c.Abbreviation);
    EXPECT_EQ(*r.at("is_dst").AsBool(), c.Dst);
    EXPECT_EQ(*r.at("hours_in_day").AsDouble(), c.HoursInDay);
    EXPECT_EQ(text(r, "start_of_day"), c.StartOfDay);
    EXPECT_EQ(change(r, "previous_transition"), c.Previous);
    EXPECT_EQ(change(r, "next_transition"), c.Next);
    EXPECT_EQ(text(r, "database_version"), version);
  }
}

TEST(ZoneInfo, ATransitionSaysTheOffsetsAroundIt) {
  auto outcome = handleZoneInfoRequest(
      Value(Object{{"timezone", Value("America/New_York")}, {"time", Value("2026-06-15 12:00")}}));
  ASSERT_TRUE(outcome.Success);
  const auto& next = *resultOf(outcome).at("next_transition").AsObject();
  EXPECT_EQ(text(next, "utc_offset_before"), "-04:00");
  EXPECT_EQ(text(next, "utc_offset_after"), "-05:00");
  EXPECT_FALSE(*next.at("is_dst_after").AsBool());
  EXPECT_EQ(*resultOf(outcome).at("utc_offset_seconds").AsInt(), -14400);
  // Tokyo's local mean time: exact seconds, and the text with them.
  auto early = handleZoneInfoRequest(
      Value(Object{{"timezone", Value("Asia/Tokyo")}, {"time", Value("1800-01-01T00:00:00Z")}}));
  ASSERT_TRUE(early.Success);
  EXPECT_EQ(*resultOf(early).at("utc_offset_seconds").AsInt(), 33539);
  EXPECT_EQ(text(resultOf(early), "utc_offset"), "+09:18:59");
}

// Temporal's disambiguation of a wall-clock time that a change of offset skips or repeats.
TEST(ZoneInfo, ReadsSkippedAndRepeatedTimesAsTemporalDoes) {
  struct Case {
    const char* Time;
    const char* Choice;  // nullptr: absent
    const char* Answer;  // the datetime, or the failure message
  };
  const Case cases[] = {
      {"2020-03-08 02:30", nullptr, "2020-03-08T03:30:00-07:00"},
      {"2020-03-08 02:30", "compatible", "2020-03-08T03:30:00-07:00"},
      {"2020-03-08 02:30", "later", "2020-03-08T03:30:00-07:00"},
      {"2020-03-08 02:30", "earlier", "2020-03-08T01:30:00-08:00"},
      {"2020-03-08 02:30", "reject", "时区查询失败: 本地时间不存在"},
      {"2020-11-01 01:30", nullptr, "2020-11-01T01:30:00-07:00"},
      {"2020-11-01 01:30", "earlier", "2020-11-01T01:30:00-07:00"},
      {"2020-11-01 01:30", "later", "2020-11-01T01:30:00-08:00"},
      {"2020-11-01 01:30", "reject", "时区查询失败: 本地时间有歧义"},
      {"2020-11-01T01:30:00-08:00", "reject", "2020-11-01T01:30:00-08:00"},  // an instant
      {"2020-06-01 12:00", "reject", "2020-06-01T12:00:00-07:00"},
      {"2020-06-01 12:00", "Later", "时区查询失败: 无效的选项"},
      {"2020-06-01 12:00", "", "时区查询失败: 无效的选项"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Time) + " " + (c.Choice != nullptr ? c.Choice : "-"));
    Object data{{"timezone", Value("America/Los_Angeles")}, {"time", Value(c.Time)}};
    if (c.Choice != nullptr) {
      data.emplace("disambiguation", Value(c.Choice));
    }
    auto outcome = handleZoneInfoRequest(Value(data));
    if (outcome.Success) {
      EXPECT_EQ(text(resultOf(outcome), "datetime"), c.Answer);
    } else {
      EXPECT_EQ(outcome.Message, c.Answer);
    }
  }
}

TEST(ZoneInfo, RefusesWhatItCannotRead) {
  struct Case {
    Object Data;
    const char* Message;
  };
  const Case cases[] = {
      {{{"timezone", Value("Mars/Olympus")}}, "时区查询失败: 未知的时区"},
      {{{"timezone", Value(5.0)}}, "时区查询失败: 未知的时区"},
      {{{"timezone", Value("+24:00")}}, "时区查询失败: 未知的时区"},
      {{{"time", Value("next Friday")}}, "时区查询失败: 无效的时间"},
      {{{"time", Value(5.0)}}, "时区查询失败: 无效的时间"},
      {{{"time", Value("2026-02-30")}}, "时区查询失败: 无效的时间"},
      {{{"time", Value("0000-06-15")}}, "时区查询失败: 无效的时间"},
      {{{"timezone", Value("UTC")}, {"time", Value("9999-12-31T23:59:59-12:00")}},
       "时区查询失败: 无效的时间"},
      {{{"timezone", Value("-23:59")}, {"time", Value("0001-01-01T00:00:00Z")}},
       "时区查询失败: 无效的时间"},
      {{{"disambiguation", Value(true)}}, "时区查询失败: 无效的选项"},
  };
  for (const auto& c : cases) {
    testing::CapturedLog log;
    auto outcome = handleZoneInfoRequest(Value(c.Data));
    EXPECT_FALSE(outcome.Success);
    EXPECT_TRUE(outcome.Result.IsNull());
    EXPECT_EQ(outcome.Message, c.Message);
  }
  EXPECT_EQ(handleZoneInfoRequest(Value(5.0)).Message, "数据格式无效");
}

// zone_info reads a day word at the moment it runs: its instant is its day's start there, on
// either side of the date line and on a day that a change of offset starts at 01:00.
TEST(ZoneInfo, DayWordsAreTheStartOfTheirDay) {
  for (const char* zoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Sao_Paulo"}) {
    for (const char* word : {"today", "tomorrow", "yesterday", "今天", "明天", "昨天"}) {
      SCOPED_TRACE(std::string(zoneName) + " " + word);
      testing::CapturedLog log;
      auto outcome = handleZoneInfoRequest(
          Value(Object{{"timezone", Value(zoneName)}, {"time", Value(word)}}));
      ASSERT_TRUE(outcome.Success) << outcome.Message;
      const auto& result = *outcome.Result.AsObject();
      EXPECT_EQ(result.at("datetime"), result.at("start_of_day"));
    }
  }
}

TEST(ZoneInfo, WithoutAZoneTellsOfTheServersOwn) {
  auto outcome = handleZoneInfoRequest(Value(Object{}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  EXPECT_EQ(text(resultOf(outcome), "timezone"), zones::localZone().Name());
}

// The changes before and after an instant, as the zone's compiled file says: around real
// changes (exactly at one, and a second either side), and around a change of abbreviation and
// daylight saving flag alone, which is none.
TEST(ZoneInfo, ChangesAroundAChangeAreTheCompiledFilesOnes) {
  using zones::reference::offsetText;
  using zones::reference::rfc3339;
  using zones::reference::unixSeconds;
  struct Row {
    const char* Zone;
    std::int64_t At;
  };
  const Row rows[] = {
      {"Australia/Lord_Howe", unixSeconds(2026, 10, 3, 15, 30)},  // +10:30 to +11:00
      {"Australia/Lord_Howe", unixSeconds(2027, 4, 3, 15)},       // and back
      {"Europe/London", unixSeconds(1968, 10, 26, 23)},           // BST, still +01:00
      {"Europe/London", unixSeconds(1968, 2, 18, 2)},
      {"America/Sao_Paulo", unixSeconds(2019, 2, 17, 2)},  // the last change
      {"America/New_York", unixSeconds(2026, 11, 1, 6)},
      {"America/New_York", unixSeconds(2500, 3, 14, 7)},  // past the changes Abseil lists
  };
  // A change as the answer writes it, or "null".
  auto written = [](const std::optional<zones::reference::Change>& c) -> std::string {
    if (!c) {
      return "null";
    }
    return rfc3339(c->At, c->OffsetAfter) + " " + offsetText(c->OffsetBefore) + " " +
           offsetText(c->OffsetAfter) + (c->DstAfter ? " dst" : "");
  };
  auto answered = [](const Value& v) -> std::string {
    if (v.IsNull()) {
      return "null";
    }
    const auto& c = *v.AsObject();
    return text(c, "datetime") + " " + text(c, "utc_offset_before") + " " +
           text(c, "utc_offset_after") + (*c.at("is_dst_after").AsBool() ? " dst" : "");
  };
  for (const auto& row : rows) {
    auto file = zones::reference::ReferenceZone::Load(row.Zone);
    ASSERT_TRUE(file) << row.Zone;
    for (auto instant : {row.At - 1, row.At, row.At + 1}) {
      auto time = rfc3339(instant, 0);
      SCOPED_TRACE(std::string(row.Zone) + " at " + time);
      testing::CapturedLog log;
      auto outcome =
          handleZoneInfoRequest(Value(Object{{"timezone", Value(row.Zone)}, {"time", time}}));
      ASSERT_TRUE(outcome.Success) << outcome.Message;
      const auto& r = resultOf(outcome);
      auto offset = file->OffsetAt(instant);
      EXPECT_EQ(text(r, "datetime"), rfc3339(instant, offset));
      EXPECT_EQ(*r.at("utc_offset_seconds").AsInt(), offset);
      EXPECT_EQ(answered(r.at("previous_transition")), written(file->Previous(instant)));
      EXPECT_EQ(answered(r.at("next_transition")), written(file->Next(instant)));
    }
  }
}

}  // namespace
}  // namespace quenlo
