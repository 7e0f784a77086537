#include "operations/time_conversion.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "operations/instant_argument.hpp"
#include "testing/captured_log.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

TEST(TimeConversion, ReadsTimesAndRefusesWhatTheCalendarLacks) {
  struct Row {
    const char* Text;
    bool Valid;
    bool HasDate = false;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    std::optional<std::int64_t> Offset = std::nullopt;
  };
  const Row table[] = {
      {"09:00", true, false, 9, 0, 0},
      {"23:59:59", true, false, 23, 59, 59},
      {"2026-12-15 09:30", true, true, 9, 30, 0},
      {"2026-12-15T09:30:15", true, true, 9, 30, 15},
      {"2026-12-15T09:30:15Z", true, true, 9, 30, 15, 0},
      {"2026-12-15T09:30:15.250+05:45", true, true, 9, 30, 15, 20700},
      {"2026-12-15T09:30:15-03:30", true, true, 9, 30, 15, -12600},
      {"2024-02-29 12:00", true, true, 12, 0, 0},
      {"2026-02-29 12:00", false},
      {"2026-02-30 09:00", false},
      {"2026-13-01 09:00", false},
      {"2026-00-10 09:00", false},
      {"24:00", false},
      {"09:60", false},
      {"09:00:60", false},
      {"9:0", false},
      {"09:00Z", false},
      {"2026-12-15", true, true, 0, 0, 0},
      {"2026-12-15T09:00+25:00", false},
      {"2026-12-15T09:00:00+0900", false},
      {"2026-12-15 09:00 ", false},
      {"", false},
      {"noon", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Text);
    auto t = readTimeText(row.Text);
    ASSERT_EQ(t.has_value(), row.Valid);
    if (!row.Valid) {
      continue;
    }
    EXPECT_EQ(t->HasDate, row.HasDate);
    EXPECT_EQ(t->Hour, row.Hour);
    EXPECT_EQ(t->Minute, row.Minute);
    EXPECT_EQ(t->Second, row.Second);
    EXPECT_EQ(t->OffsetSeconds, row.Offset);
  }
}

Value request(Value source, Value time, Value target) {
  Object data;
  data.emplace("source_timezone", std::move(source));
  data.emplace("time", std::move(time));
  data.emplace("target_timezone", std::move(target));
  return Value(std::move(data));
}

const std::string* text(const Object& o, const char* key) { return o.at(key).AsString(); }

TEST(TimeConversion, ConvertsAcrossZonesDateLinesAndChangesOfOffset) {
  struct Row {
    const char* Name;
    const char* Source;
    const char* Time;
    const char* Target;
    const char* SourceTime;
    const char* TargetTime;
    const char* Difference;
    bool SourceDst;
  };
  const Row table[] = {
      {"plain", "America/New_York", "2026-12-15 09:00", "Europe/Berlin",
       "2026-12-15T09:00:00-05:00", "2026-12-15T15:00:00+01:00", "+6h", false},
      {"across the date line", "Pacific/Pago_Pago", "2026-06-01T12:00", "Pacific/Kiritimati",
       "2026-06-01T12:00:00-11:00", "2026-06-02T13:00:00+14:00", "+25h", false},
      {"three quarters of an hour", "Asia/Kolkata", "2026-12-15 09:00", "Asia/Kathmandu",
       "2026-12-15T09:00:00+05:30", "2026-12-15T09:15:00+05:45", "+0.25h", false},
      {"half an hour west", "UTC", "2026-12-15 12:00", "America/St_Johns", "2026-12-15T12:00:00Z",
       "2026-12-15T08:30:00-03:30", "-3.5h", false},
      {"just after the spring gap", "America/New_York", "2026-03-08 03:00", "UTC",
       "2026-03-08T03:00:00-04:00", "2026-03-08T07:00:00Z", "+4h", true},
      {"an overlap takes the earlier offset", "America/New_York", "2026-11-01 01:30",
       "Europe/London", "2026-11-01T01:30:00-04:00", "2026-11-01T05:30:00Z", "+4h", true},
      {"London in summer", "Europe/London", "2026-07-01 12:00", "America/New_York",
       "2026-07-01T12:00:00+01:00", "2026-07-01T07:00:00-04:00", "-5h", true},
      {"an offset of its own fixes the instant", "Asia/Tokyo", "2026-12-15T09:00:00-05:00",
       "America/New_York", "2026-12-15T23:00:00+09:00", "2026-12-15T09:00:00-05:00", "-14h", false},
      {"inverted POSIX sign", "Etc/GMT+5", "2026-12-15 09:00", "UTC", "2026-12-15T09:00:00-05:00",
       "2026-12-15T14:00:00Z", "+5h", false},
      {"same zone", "UTC", "2026-12-15 09:00", "UTC", "2026-12-15T09:00:00Z",
       "2026-12-15T09:00:00Z", "+0h", false},
      // Local mean time had offsets with seconds: cut to the minute, the text would name
      // another instant than the answer's.
      {"an offset with seconds", "Africa/Accra", "1900-06-01 12:00", "UTC",
       "1900-06-01T12:00:00-00:00:52", "1900-06-01T12:00:52Z", "+0.014444444444444444h", false},
      {"read back with its seconds", "UTC", "1900-06-01T12:00:00-00:00:52", "Africa/Accra",
       "1900-06-01T12:00:52Z", "1900-06-01T12:00:00-00:00:52", "-0.014444444444444444h", false},
      {"Tokyo's mean time", "Asia/Tokyo", "1880-01-01 12:00", "UTC", "1880-01-01T12:00:00+09:18:59",
       "1880-01-01T02:41:01Z", "-9.31638888888889h", false},
      // The edges of the four-digit calendar, far beyond 64-bit nanoseconds (1678-2262).
      {"the first second", "UTC", "0001-01-01T00:00:00", "UTC", "0001-01-01T00:00:00Z",
       "0001-01-01T00:00:00Z", "+0h", false},
      {"the last second", "UTC", "9999-12-31 23:59:59", "UTC", "9999-12-31T23:59:59Z",
       "9999-12-31T23:59:59Z", "+0h", false},
      {"the last second, with an offset", "UTC", "9999-12-31T23:59:59+14:00", "Asia/Tokyo",
       "9999-12-31T09:59:59Z", "9999-12-31T18:59:59+09:00", "+9h", false},
      {"the first second, west of UTC", "America/New_York", "0001-01-01 00:00", "UTC",
       "0001-01-01T00:00:00-04:56:02", "0001-01-01T04:56:02Z", "+4.933888888888889h", false},
      {"just past 64-bit nanoseconds", "UTC", "2262-04-12T00:00:00Z", "Asia/Tokyo",
       "2262-04-12T00:00:00Z", "2262-04-12T09:00:00+09:00", "+9h", false},
      {"just before them", "UTC", "1677-09-21 00:00", "Asia/Tokyo", "1677-09-21T00:00:00Z",
       "1677-09-21T09:18:59+09:18:59", "+9.31638888888889h", false},
      // Before 1901 Kiritimati kept its local mean time, ten and a half hours west of UTC.
      {"Kiritimati's first day", "Pacific/Kiritimati", "0001-01-01 00:00", "UTC",
       "0001-01-01T00:00:00-10:29:20", "0001-01-01T10:29:20Z", "+10.488888888888889h", false},
      {"far summer by today's rules", "Europe/Berlin", "9999-07-01 12:00", "UTC",
       "9999-07-01T12:00:00+02:00", "9999-07-01T10:00:00Z", "-2h", true},
      // Fixed offsets, as Temporal names them; none keeps daylight saving time.
      {"between fixed offsets", "+05:45", "2026-07-01 12:00", "-03:30", "2026-07-01T12:00:00+05:45",
       "2026-07-01T02:45:00-03:30", "-9.25h", false},
      {"a fixed offset at the calendar's end", "-23:59", "9999-12-31 00:00", "+00:00",
       "9999-12-31T00:00:00-23:59", "9999-12-31T23:59:00Z", "+23.983333333333334h", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    testing::CapturedLog log;
    auto outcome = handleConvertTimeRequest(request(row.Source, row.Time, row.Target));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "时间转换成功");
    const auto& result = *outcome.Result.AsObject();
    const auto& source = *result.at("source").AsObject();
    const auto& target = *result.at("target").AsObject();
    EXPECT_EQ(*text(source, "timezone"), row.Source);
    EXPECT_EQ(*text(source, "datetime"), row.SourceTime);
    EXPECT_EQ(*text(target, "timezone"), row.Target);
    EXPECT_EQ(*text(target, "datetime"), row.TargetTime);
    EXPECT_EQ(*text(result, "time_difference"), row.Difference);
    EXPECT_EQ(*source.at("is_dst").AsBool(), row.SourceDst);
    auto records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].starts_with("level=INFO msg=处理时间转换请求 source_timezone="))
        << records[0];
    EXPECT_TRUE(
        records[1].starts_with("level=INFO msg=时间转换请求处理完成 result=\"map[source:map["))
        << records[1];
  }
}

// The forms people write, converted as their ISO text is; a date alone is its first instant in
// the source zone, as the other operations read it.
TEST(TimeConversion, ReadsTheFormsPeopleWrite) {
  struct Row {
    const char* Source;
    const char* Time;
    const char* SourceTime;
  };
  const Row table[] = {
      {"America/Sao_Paulo", "2018-11-04", "2018-11-04T01:00:00-02:00"},  // midnight in the gap
      {"America/Sao_Paulo", "2018/11/04", "2018-11-04T01:00:00-02:00"},
      {"Asia/Shanghai", "2027年2月17日", "2027-02-17T00:00:00+08:00"},
      {"Asia/Shanghai", "2027年2月17日 15:30", "2027-02-17T15:30:00+08:00"},
      {"Asia/Shanghai", "2027年2月17日15时30分", "2027-02-17T15:30:00+08:00"},
      {"Asia/Shanghai", "2027/02/17 9:30 pm", "2027-02-17T21:30:00+08:00"},
      {"Asia/Shanghai", "2027-02-17 12am", "2027-02-17T00:00:00+08:00"},
      {"Asia/Shanghai", "2027-02-17 12pm", "2027-02-17T12:00:00+08:00"},
      {"Asia/Tokyo", "2027-02-17 15:30 +08:00", "2027-02-17T16:30:00+09:00"},
      {"Asia/Tokyo", "2027-02-17T15:30 Z", "2027-02-18T00:30:00+09:00"},
      // A repeated midnight (00:00-01:00 twice in Havana): the day's first instant.
      {"America/Havana", "2026年11月1日", "2026-11-01T00:00:00-04:00"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.Source) + " " + row.Time);
    testing::CapturedLog log;
    auto outcome = handleConvertTimeRequest(request(row.Source, row.Time, "UTC"));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    const auto& source = *outcome.Result.AsObject()->at("source").AsObject();
    EXPECT_EQ(*text(source, "datetime"), row.SourceTime);
  }
  // Refused as before, whatever the form.
  for (const char* time : {"01/02/2027", "13pm", "9", "2027/02/30", "next Friday"}) {
    SCOPED_TRACE(time);
    testing::CapturedLog log;
    auto outcome = handleConvertTimeRequest(request("UTC", time, "UTC"));
    EXPECT_EQ(outcome.Message, "时间转换失败: 无效的时间");
  }
  testing::CapturedLog log;
  auto gap = handleConvertTimeRequest(request("America/New_York", "2026/03/08 2:30 am", "UTC"));
  EXPECT_EQ(gap.Message, "时间转换失败: 本地时间不存在");
}

std::int64_t secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "now" and "today" at the moment of the request: the source's datetime is then, or the start of
// that day there (a second run if midnight passed between the readings).
TEST(TimeConversion, ReadsNowAndTodayInTheSourceZone) {
  const auto* kiritimati = zones::findZone("Pacific/Kiritimati");
  ASSERT_NE(kiritimati, nullptr);
  for (const char* word : {"now", "today", "今天"}) {
    SCOPED_TRACE(word);
    bool same = false;
    for (int attempt = 0; attempt < 2 && !same; ++attempt) {
      auto before = secondsNow();
      testing::CapturedLog log;
      auto outcome = handleConvertTimeRequest(request("Pacific/Kiritimati", word, "UTC"));
      auto after = secondsNow();
      ASSERT_TRUE(outcome.Success) << outcome.Message;
      const auto& target = *outcome.Result.AsObject()->at("target").AsObject();
      auto at = readTimeText(*text(target, "datetime"));
      ASSERT_TRUE(at);
      auto instant = candidatesOf(*at, *kiritimati).Earlier;
      if (std::string_view(word) == "now") {
        same = before <= instant && instant <= after;
      } else {
        same =
            startOfDay(*kiritimati, before) == instant && startOfDay(*kiritimati, after) == instant;
      }
    }
    EXPECT_TRUE(same);
  }
}

TEST(TimeConversion, RefusesUnknownZonesUnreadableAndSkippedTimes) {
  struct Row {
    const char* Name;
    Value Request;
    const char* Message;
  };
  const Row table[] = {
      {"data not an object", Value("x"), "数据格式无效"},
      {"unknown source", request("Mars/Olympus", "09:00", "UTC"), "时间转换失败: 未知的时区"},
      {"unknown target", request("UTC", "09:00", "../../etc/passwd"), "时间转换失败: 未知的时区"},
      {"zone not a string", request(Value(9.0), "09:00", "UTC"), "时间转换失败: 未知的时区"},
      {"zone absent", Value(Object{{"time", Value("09:00")}, {"target_timezone", Value("UTC")}}),
       "时间转换失败: 未知的时区"},
      {"time not a string", request("UTC", Value(900.0), "UTC"), "时间转换失败: 无效的时间"},
      {"impossible date", request("UTC", "2026-02-30 09:00", "UTC"), "时间转换失败: 无效的时间"},
      {"in the spring gap", request("America/New_York", "2026-03-08 02:30", "UTC"),
       "时间转换失败: 本地时间不存在"},
      {"in London's gap", request("Europe/London", "2026-03-29T01:30", "UTC"),
       "时间转换失败: 本地时间不存在"},
      // Outside the four-digit calendar, read or answered, in either zone.
      {"year zero", request("UTC", "0000-06-15 12:00", "UTC"), "时间转换失败: 无效的时间"},
      {"year zero with an offset", request("UTC", "0000-12-31T23:59:59Z", "UTC"),
       "时间转换失败: 无效的时间"},
      {"ten thousand in the target", request("UTC", "9999-12-31 23:59:59", "Pacific/Kiritimati"),
       "时间转换失败: 无效的时间"},
      {"before the first year in the target, east of UTC",
       request("Asia/Tokyo", "0001-01-01 00:00", "UTC"), "时间转换失败: 无效的时间"},
      {"before the first year in the source, by its offset",
       request("UTC", "0001-01-01T00:00:00+00:01", "Asia/Tokyo"), "时间转换失败: 无效的时间"},
      {"ten thousand in the source, by its offset",
       request("UTC", "9999-12-31T23:59:59-00:01", "UTC"), "时间转换失败: 无效的时间"},
      {"a five-digit year", request("UTC", "10000-01-01 00:00", "UTC"), "时间转换失败: 无效的时间"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    testing::CapturedLog log;
    auto outcome = handleConvertTimeRequest(row.Request);
    EXPECT_FALSE(outcome.Success);
    EXPECT_TRUE(outcome.Result.IsNull());
    EXPECT_EQ(outcome.Message, row.Message);
    auto records = log.Records();
    if (std::string(row.Message) == "数据格式无效") {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1],
              "level=ERROR msg=时间转换失败 error=" +
                  std::string(row.Message).substr(std::string("时间转换失败: ").size()));
  }
}

}  // namespace
}  // namespace quenlo
