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

// 2026-06-15T10:20:30Z, a Monday: the instant "now" is read at below.
constexpr std::int64_t kNow = 1781518830;

const zones::NamedZone& zone(std::string_view name) {
  const auto* found = zones::findZone(name);
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

// What each text names in UTC at kNow, in the ISO form; nullptr: refused.
TEST(TimeText, ReadsEachFormAndRefusesItsNeighbours) {
  struct Row {
    const char* Text;
    const char* Iso;
  };
  const Row rows[] = {
      // The ISO forms, as before.
      {"09:00", "2026-06-15T09:00:00"},
      {"00:00", "2026-06-15T00:00:00"},
      {"23:59:59", "2026-06-15T23:59:59"},
      {"2026-12-15", "2026-12-15"},
      {"2026-12-15 09:30", "2026-12-15T09:30:00"},
      {"2026-12-15T09:30:15", "2026-12-15T09:30:15"},
      {"2026-12-15T09:30:15Z", "2026-12-15T09:30:15Z"},
      {"2026-12-15T09:30:15z", "2026-12-15T09:30:15Z"},
      {"2026-12-15T09:30:15.250+05:45", "2026-12-15T09:30:15+05:45"},
      {"2026-12-15T09:30.5Z", "2026-12-15T09:30:00Z"},
      {"2026-12-15T09:30:15-03:30", "2026-12-15T09:30:15-03:30"},
      {"1900-06-01T12:00:00-00:00:52", "1900-06-01T12:00:00-00:00:52"},
      {"2026-12-15T09:00-00:00", "2026-12-15T09:00:00Z"},
      {"0001-01-01T00:00", "0001-01-01T00:00:00"},
      {"9999-12-31 23:59:59", "9999-12-31T23:59:59"},
      {"2024-02-29 12:00", "2024-02-29T12:00:00"},
      // Refused as before.
      {"24:00", nullptr},
      {"09:60", nullptr},
      {"09:00:60", nullptr},
      {"09:00Z", nullptr},
      {"2026-02-29 12:00", nullptr},
      {"2026-02-30", nullptr},
      {"2026-13-01 09:00", nullptr},
      {"2026-00-10 09:00", nullptr},
      {"0000-06-15 12:00", nullptr},
      {"10000-01-01 00:00", nullptr},
      {"2026-12-15T09:00+25:00", nullptr},
      {"2026-12-15T09:00:00+0900", nullptr},
      {"2026-12-15T09:30:15.250", nullptr},
      {"2026-12-15T09:30:15.Z", nullptr},
      {"2026-12-15 09:00 ", nullptr},
      {"2026-12-15t09:00", nullptr},
      {"", nullptr},
      // Words for days, in the zone; in either case.
      {"now", "2026-06-15T10:20:30Z"},
      {"NOW", "2026-06-15T10:20:30Z"},
      {"现在", "2026-06-15T10:20:30Z"},
      {"today", "2026-06-15"},
      {"Today", "2026-06-15"},
      {"tomorrow", "2026-06-16"},
      {"TOMORROW", "2026-06-16"},
      {"yesterday", "2026-06-14"},
      {"今天", "2026-06-15"},
      {"明天", "2026-06-16"},
      {"昨天", "2026-06-14"},
      {"today 15:30", "2026-06-15T15:30:00"},
      {"tomorrow 9am", "2026-06-16T09:00:00"},
      {"yesterday 23:59:59", "2026-06-14T23:59:59"},
      {"明天15:30", "2026-06-16T15:30:00"},
      {"明天 15:30", "2026-06-16T15:30:00"},
      {"昨天9时30分", "2026-06-14T09:30:00"},
      {"tomorrow9am", nullptr},
      {"tomorrow  9am", nullptr},
      {"tomorrow 9", nullptr},
      {"tomorrow 9am +08:00", nullptr},
      {"tomorrow 15:30Z", nullptr},
      {"now 9am", nullptr},
      {"nowadays", nullptr},
      {"today ", nullptr},
      {"next Friday", nullptr},
      {"Friday", nullptr},
      {"noon", nullptr},
      {"midnight", nullptr},
      {"後天", nullptr},
      {"后天", nullptr},
      // Clock times: one digit of hours, a 12-hour clock, Chinese hours and minutes.
      {"9:05", "2026-06-15T09:05:00"},
      {"0:00", "2026-06-15T00:00:00"},
      {"21:30", "2026-06-15T21:30:00"},
      {"9am", "2026-06-15T09:00:00"},
      {"9 am", "2026-06-15T09:00:00"},
      {"9 AM", "2026-06-15T09:00:00"},
      {"9Am", "2026-06-15T09:00:00"},
      {"09am", "2026-06-15T09:00:00"},
      {"9 a.m.", "2026-06-15T09:00:00"},
      {"9 P.M.", "2026-06-15T21:00:00"},
      {"9:30 pm", "2026-06-15T21:30:00"},
      {"9:30pm", "2026-06-15T21:30:00"},
      {"9:30:15 pm", "2026-06-15T21:30:15"},
      {"1am", "2026-06-15T01:00:00"},
      {"11:59 pm", "2026-06-15T23:59:00"},
      {"12am", "2026-06-15T00:00:00"},
      {"12:30 am", "2026-06-15T00:30:00"},
      {"12pm", "2026-06-15T12:00:00"},
      {"12:59:59 pm", "2026-06-15T12:59:59"},
      {"15时", "2026-06-15T15:00:00"},
      {"0时", "2026-06-15T00:00:00"},
      {"15时30分", "2026-06-15T15:30:00"},
      {"9时5分", "2026-06-15T09:05:00"},
      {"15时30分20秒", "2026-06-15T15:30:20"},
      {"9", nullptr},
      {"09", nullptr},
      {"930", nullptr},
      {"009:00", nullptr},
      {"9:5", nullptr},
      {"9:005", nullptr},
      {"9.30", nullptr},
      {"9:60am", nullptr},
      {"13pm", nullptr},
      {"21:30 pm", nullptr},
      {"0am", nullptr},
      {"00am", nullptr},
      {"0:30 am", nullptr},
      {"9  am", nullptr},
      {" 9am", nullptr},
      {"9am ", nullptr},
      {"9a", nullptr},
      {"9a.m", nullptr},
      {"9 a. m.", nullptr},
      {"9 o'clock", nullptr},
      {"9:30 pm.5Z", nullptr},
      {"15时30", nullptr},
      {"15时60分", nullptr},
      {"15时30分20", nullptr},
      {"9时半", nullptr},
      {"15点30分", nullptr},
      {"下午3时", nullptr},
      {"24时", nullptr},
      {"15:30Z", nullptr},
      {"15:30 +08:00", nullptr},
      // Dates with slashes and in Chinese, alone or before a clock time.
      {"2027/02/17", "2027-02-17"},
      {"2027/2/7", "2027-02-07"},
      {"2027-2-7", "2027-02-07"},
      {"2027年2月17日", "2027-02-17"},
      {"2027年02月07日", "2027-02-07"},
      {"2027/02/17 15:30", "2027-02-17T15:30:00"},
      {"2027/02/17 9:30 pm", "2027-02-17T21:30:00"},
      {"2027-02-17 12am", "2027-02-17T00:00:00"},
      {"2027年2月17日 15:30", "2027-02-17T15:30:00"},
      {"2027年2月17日15:30", "2027-02-17T15:30:00"},
      {"2027年2月17日15时30分", "2027-02-17T15:30:00"},
      {"0001/01/01", "0001-01-01"},
      {"9999/12/31", "9999-12-31"},
      {"2024/02/29", "2024-02-29"},
      {"2000年2月29日", "2000-02-29"},
      {"01/02/2027", nullptr},
      {"02/01/27", nullptr},
      {"1/2/2027", nullptr},
      {"27/02/17", nullptr},
      {"2027/13/01", nullptr},
      {"2027/02/30", nullptr},
      {"1900/02/29", nullptr},
      {"0000/01/01", nullptr},
      {"10000/01/01", nullptr},
      {"2027/002/17", nullptr},
      {"2027/02-17", nullptr},
      {"2027.02.17", nullptr},
      {"2027/02/17T15:30", nullptr},
      {"2027/02/17 ", nullptr},
      {"2027年2月17", nullptr},
      {"2027年2月17号", nullptr},
      {"2月17日", nullptr},
      {"27年2月17日", nullptr},
      {"2027年2月17日T15:30", nullptr},
      // A space before the offset.
      {"2027-02-17 15:30 +08:00", "2027-02-17T15:30:00+08:00"},
      {"2027-02-17T15:30 Z", "2027-02-17T15:30:00Z"},
      {"2027/02/17 9:30 pm +05:45", "2027-02-17T21:30:00+05:45"},
      {"2027年2月17日15:30+08:00", "2027-02-17T15:30:00+08:00"},
      {"2026-12-15T09:30:15.250 -03:30", "2026-12-15T09:30:15-03:30"},
      {"2027-02-17 15:30  +08:00", nullptr},
      {"2027-02-17 15:30 +0800", nullptr},
      {"2027-02-17 15:30 +08", nullptr},
      {"2027-02-17 15:30 UTC", nullptr},
      {"2027-02-17 15:30 ", nullptr},
      {"2027-02-17  15:30", nullptr},
      {"2027-02-17 15:30 Z Z", nullptr},
      // Digits and bytes of other kinds.
      {"\xef\xbc\x99:30", nullptr},  // FULLWIDTH DIGIT NINE
      {"2027\xe5\xb9\xb4"
       "2\xe6\x9c\x88"
       "17\xe6",
       nullptr},  // 日 cut short
      {"\xff\xfe", nullptr},
      {"9am\xc2\xa0", nullptr},  // NO-BREAK SPACE
  };
  const auto& utc = zone("UTC");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    auto t = readTimeText(row.Text);
    if (row.Iso == nullptr) {
      EXPECT_FALSE(t) << isoText(dated(*t, utc, kNow)).value_or("?");
      continue;
    }
    ASSERT_TRUE(t);
    auto fixed = dated(*t, utc, kNow);
    auto iso = isoText(fixed);
    ASSERT_TRUE(iso);
    EXPECT_EQ(*iso, row.Iso);
    // The ISO form reads back to the same time, and names the same instants.
    auto again = readTimeText(*iso);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, fixed);
    auto a = candidatesOf(*t, utc, kNow);
    auto b = candidatesOf(*again, utc, kNow);
    EXPECT_EQ(a.Earlier, b.Earlier);
    EXPECT_EQ(a.Later, b.Later);
  }
}

TEST(TimeText, NulsAndHugeTextsAreRefusedOrReadInOnePass) {
  using namespace std::string_literals;
  EXPECT_FALSE(readTimeText("9am\0"s));
  EXPECT_FALSE(readTimeText("\0"s));
  EXPECT_FALSE(readTimeText("2027-02-17\0 15:30"s));
  EXPECT_FALSE(readTimeText(std::string(1000000, '9')));
  EXPECT_FALSE(readTimeText("9:" + std::string(1000000, '0')));
  EXPECT_FALSE(readTimeText(std::string(1000000, 'a')));
  EXPECT_FALSE(readTimeText("today " + std::string(1000000, ' ')));
  EXPECT_FALSE(readTimeText("2027年" + std::string(1000000, '\xe5')));
  // A fraction of a second of any length was read before and still is, then dropped.
  auto longFraction = readTimeText("2026-12-15T09:30:15." + std::string(1000000, '7') + "Z");
  ASSERT_TRUE(longFraction);
  EXPECT_EQ(isoText(*longFraction), "2026-12-15T09:30:15Z");
}

TEST(TimeText, EveryListedFormIsRead) {
  ASSERT_FALSE(acceptedTimeForms().empty());
  for (auto form : acceptedTimeForms()) {
    SCOPED_TRACE(form);
    EXPECT_TRUE(readTimeText(form));
  }
}

// Today is the zone's: either side of the date line it is another date at the same instant, and
// a day that a change of offset starts at 01:00 starts there. Expected instants as Python's
// zoneinfo gives them (the first instant whose local date is that day).
TEST(TimeText, DayWordsNameTheFirstInstantOfTheDayInTheZone) {
  struct Row {
    const char* Zone;
    std::int64_t Now;
    const char* Text;
    std::int64_t Instant;
  };
  const Row rows[] = {
      // 2026-06-01T12:00:00Z: already 02:00 on the 2nd in Kiritimati, 01:00 on the 1st in Pago
      // Pago.
      {"Pacific/Kiritimati", 1780315200, "today", 1780308000},      // 2026-06-02T00:00+14:00
      {"Pacific/Kiritimati", 1780315200, "tomorrow", 1780394400},   // 2026-06-03T00:00+14:00
      {"Pacific/Kiritimati", 1780315200, "yesterday", 1780221600},  // 2026-06-01T00:00+14:00
      {"Pacific/Kiritimati", 1780315200, "tomorrow 9am", 1780426800},
      {"Pacific/Pago_Pago", 1780315200, "today", 1780311600},      // 2026-06-01T00:00-11:00
      {"Pacific/Pago_Pago", 1780315200, "明天", 1780398000},       // 2026-06-02T00:00-11:00
      {"Pacific/Pago_Pago", 1780315200, "yesterday", 1780225200},  // 2026-05-31T00:00-11:00
      {"Pacific/Pago_Pago", 1780315200, "now", 1780315200},
      // 2018-11-04 began at 01:00 in Sao Paulo: midnight fell in the gap.
      {"America/Sao_Paulo", 1541340000, "today", 1541300400},      // 2018-11-04T01:00-02:00
      {"America/Sao_Paulo", 1541257200, "tomorrow", 1541300400},   // asked on the 3rd
      {"America/Sao_Paulo", 1541426400, "yesterday", 1541300400},  // asked on the 5th
      {"America/Sao_Paulo", 1541426400, "2018-11-04", 1541300400},
      {"America/Sao_Paulo", 1541426400, "2018年11月4日", 1541300400},
      {"America/Sao_Paulo", 1541340000, "tomorrow", 1541383200},   // 2018-11-05T00:00-02:00
      {"America/Sao_Paulo", 1541340000, "yesterday", 1541214000},  // 2018-11-03T00:00-03:00
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Zone) + " " + row.Text);
    auto t = readTimeText(row.Text);
    ASSERT_TRUE(t);
    auto candidates = candidatesOf(*t, zone(row.Zone), row.Now);
    EXPECT_EQ(candidates.Kind, zones::NamedZone::LocalKind::kUnique);
    EXPECT_EQ(candidates.Earlier, row.Instant);
    EXPECT_EQ(candidates.Later, row.Instant);
  }
  // 9999-12-31 has no tomorrow of four-digit years, and none is written.
  auto tomorrow = readTimeText("tomorrow");
  ASSERT_TRUE(tomorrow);
  const auto& utc = zone("UTC");
  constexpr std::int64_t kLastDay = 253402257600;  // 9999-12-31T12:00:00Z
  EXPECT_FALSE(isoText(dated(*tomorrow, utc, kLastDay)));
  EXPECT_FALSE(inFourDigitYears(utc, candidatesOf(*tomorrow, utc, kLastDay).Earlier));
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
