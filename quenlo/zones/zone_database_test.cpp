#include "zones/zone_database.hpp"

#include <gtest/gtest.h>

#include <string>

#include "timefmt/time_format.hpp"

namespace quenlo::zones {
using timefmt::defaultRendering;
using timefmt::Moment;
using timefmt::utcOffsetText;
namespace {

constexpr std::int64_t kWinter = 1797318700;  // 2026-12-15T07:11:40Z
constexpr std::int64_t kSummer = 1782907200;  // 2026-07-01T12:00:00Z

TEST(ZoneDatabase, RendersInNamedZonesWhateverTheProcessZone) {
  struct Row {
    const char* Zone;
    std::int64_t At;
    const char* Rendering;
    const char* Offset;
    bool Dst;
    const char* Abbreviation;
  };
  const Row table[] = {
      {"UTC", kWinter, "2026-12-15T07:11:40Z", "+00:00", false, "UTC"},
      {"Asia/Tokyo", kWinter, "2026-12-15T16:11:40+09:00", "+09:00", false, "JST"},
      {"America/New_York", kWinter, "2026-12-15T02:11:40-05:00", "-05:00", false, "EST"},
      {"America/New_York", kSummer, "2026-07-01T08:00:00-04:00", "-04:00", true, "EDT"},
      {"Europe/London", kWinter, "2026-12-15T07:11:40Z", "+00:00", false, "GMT"},
      {"Europe/London", kSummer, "2026-07-01T13:00:00+01:00", "+01:00", true, "BST"},
      {"Asia/Kolkata", kWinter, "2026-12-15T12:41:40+05:30", "+05:30", false, "IST"},
      {"Asia/Kathmandu", kWinter, "2026-12-15T12:56:40+05:45", "+05:45", false, "+0545"},
      {"America/St_Johns", kWinter, "2026-12-15T03:41:40-03:30", "-03:30", false, "NST"},
      // The POSIX sign: Etc/GMT+5 is five hours west.
      {"Etc/GMT+5", kWinter, "2026-12-15T02:11:40-05:00", "-05:00", false, "-05"},
      // Fixed offsets, as Temporal takes them: never daylight saving time.
      {"+05:45", kSummer, "2026-07-01T17:45:00+05:45", "+05:45", false, "+0545"},
      {"-03:30", kWinter, "2026-12-15T03:41:40-03:30", "-03:30", false, "-0330"},
      {"+23:59", kWinter, "2026-12-16T07:10:40+23:59", "+23:59", false, "+2359"},
      {"-23:59", kWinter, "2026-12-14T07:12:40-23:59", "-23:59", false, "-2359"},
      {"+00:00", kWinter, "2026-12-15T07:11:40Z", "+00:00", false, "UTC"},
      {"-00:00", kSummer, "2026-07-01T12:00:00Z", "+00:00", false, "UTC"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Zone);
    const auto* zone = findZone(row.Zone);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->Name(), row.Zone);
    EXPECT_EQ(defaultRendering(Moment{.Seconds = row.At, .Zone = zone}), row.Rendering);
    auto state = zone->At(row.At);
    EXPECT_EQ(utcOffsetText(state.OffsetSeconds), row.Offset);
    EXPECT_EQ(state.IsDst, row.Dst);
    EXPECT_EQ(*formatTime(Moment{.Seconds = row.At, .Zone = zone}, "%Z"), row.Abbreviation);
  }
}

TEST(ZoneDatabase, LayoutsUseTheZonesCalendarOffsetAndSeconds) {
  const auto* zone = findZone("Asia/Kathmandu");
  ASSERT_NE(zone, nullptr);
  Moment t{.Seconds = kWinter, .Zone = zone};
  EXPECT_EQ(*formatTime(t, "%Y-%m-%d %H:%M:%S %z %a %j"), "2026-12-15 12:56:40 +0545 Tue 349");
  // %s is the instant, not the zone's wall clock read as local time; %%s stays literal.
  EXPECT_EQ(*formatTime(t, "%s %%s"), "1797318700 %s");
}

TEST(ZoneDatabase, OnlyNamesOfTheDatabaseAreFound) {
  const std::string names[] = {"",
                               "Nowhere/City",
                               "asia/tokyo",
                               "../../etc/passwd",
                               "/etc/localtime",
                               "/usr/share/zoneinfo/UTC",
                               "localtime",
                               "Factory",
                               "Asia/Tokyo\n",
                               std::string("UTC\0x", 5),
                               std::string(256, 'A'),
                               "+24:00",
                               "-05:60",
                               "+5:30",
                               "05:30",
                               "+05:30:00",
                               "+0530",
                               "+05",
                               "UTC+05:30",
                               "+05:3a",
                               " +05:30",
                               std::string("\xe2\x88\x92") + "05:00",  // U+2212 MINUS SIGN
                               "Asia/" + std::string(1 << 20, 'x')};
  for (const auto& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_EQ(findZone(name), nullptr);
  }
  EXPECT_NE(findZone("US/Eastern"), nullptr);                 // a link
  EXPECT_EQ(findZone("Asia/Tokyo"), findZone("Asia/Tokyo"));  // loaded once
  EXPECT_EQ(findZone("+05:30"), findZone("+05:30"));
  // A fixed offset has one instant for every wall-clock time.
  const auto* fixed = findZone("-09:30");
  ASSERT_NE(fixed, nullptr);
  auto local = fixed->FromLocal(9999, 12, 31, 23, 59, 59);
  EXPECT_EQ(local.Kind, NamedZone::LocalKind::kUnique);
  EXPECT_EQ(local.UnixSeconds, std::int64_t{253402300799} + 34200);  // 9 h 30 min later
}

TEST(ZoneDatabase, LocalTimesAroundChangesOfOffset) {
  const auto* zone = findZone("America/New_York");
  ASSERT_NE(zone, nullptr);
  using Kind = NamedZone::LocalKind;
  auto gap = zone->FromLocal(2026, 3, 8, 2, 30, 0);
  EXPECT_EQ(gap.Kind, Kind::kSkipped);
  auto overlap = zone->FromLocal(2026, 11, 1, 1, 30, 0);
  EXPECT_EQ(overlap.Kind, Kind::kRepeated);
  EXPECT_EQ(defaultRendering(Moment{.Seconds = overlap.UnixSeconds, .Zone = zone}),
            "2026-11-01T01:30:00-04:00");  // the first occurrence
  auto plain = zone->FromLocal(2026, 12, 15, 9, 0, 0);
  EXPECT_EQ(plain.Kind, Kind::kUnique);
  EXPECT_EQ(plain.UnixSeconds, 1797343200);  // 2026-12-15T14:00:00Z
}

}  // namespace
}  // namespace quenlo::zones
