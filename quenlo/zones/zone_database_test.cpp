#include "zones/zone_database.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "timefmt/time_format.hpp"
#include "zones/tzif_reference.hpp"

namespace quenlo::zones {
using timefmt::defaultRendering;
using timefmt::Moment;
using timefmt::utcOffsetText;
namespace {

using reference::Change;
using reference::ReferenceZone;
using reference::unixSeconds;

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
  auto local = fixed->Resolve(9999, 12, 31, 23, 59, 59);
  EXPECT_EQ(local.Kind, NamedZone::LocalKind::kUnique);
  EXPECT_EQ(local.Earlier, std::int64_t{253402300799} + 34200);  // 9 h 30 min later
  EXPECT_EQ(local.Later, local.Earlier);
}

TEST(ZoneDatabase, LocalTimesAroundChangesOfOffset) {
  const auto* zone = findZone("America/New_York");
  ASSERT_NE(zone, nullptr);
  using Kind = NamedZone::LocalKind;
  // 02:30 is skipped: read with the offset before the change (-05:00) it is 07:30Z, after the
  // gap; with the offset after it (-04:00), 06:30Z, before it; the gap begins at 07:00Z.
  auto gap = zone->Resolve(2026, 3, 8, 2, 30, 0);
  EXPECT_EQ(gap.Kind, Kind::kSkipped);
  EXPECT_EQ(gap.Later, 1772955000);       // 2026-03-08T07:30:00Z
  EXPECT_EQ(gap.Earlier, 1772951400);     // 2026-03-08T06:30:00Z
  EXPECT_EQ(gap.Transition, 1772953200);  // 2026-03-08T07:00:00Z
  EXPECT_EQ(gap.Compatible(), gap.Later);
  EXPECT_EQ(gap.First(), gap.Transition);
  auto overlap = zone->Resolve(2026, 11, 1, 1, 30, 0);
  EXPECT_EQ(overlap.Kind, Kind::kRepeated);
  EXPECT_EQ(defaultRendering(Moment{.Seconds = overlap.Earlier, .Zone = zone}),
            "2026-11-01T01:30:00-04:00");  // the first occurrence
  EXPECT_EQ(defaultRendering(Moment{.Seconds = overlap.Later, .Zone = zone}),
            "2026-11-01T01:30:00-05:00");
  EXPECT_EQ(overlap.Compatible(), overlap.Earlier);
  auto plain = zone->Resolve(2026, 12, 15, 9, 0, 0);
  EXPECT_EQ(plain.Kind, Kind::kUnique);
  EXPECT_EQ(plain.Earlier, 1797343200);  // 2026-12-15T14:00:00Z
}

// The names are those of the compiled files, found without tzdata.zi, the list the names are
// read from. The files that name no zone are the only difference, and are refused.
TEST(ZoneDatabase, NamesAreThoseOfTheCompiledZoneFiles) {
  auto files = reference::compiledZoneNames();
  const auto& names = zoneNameList();
  EXPECT_GT(names.size(), 500u);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(names[i - 1], names[i]);  // code point order, each once
    }
    listed.emplace(names[i]);
    EXPECT_TRUE(files.contains(std::string(names[i]))) << names[i] << " has no compiled file";
  }
  const std::set<std::string> notZones(std::begin(reference::kNotZones),
                                       std::end(reference::kNotZones));
  std::set<std::string> unlisted;
  for (const auto& file : files) {
    if (!listed.contains(file)) {
      unlisted.insert(file);
      EXPECT_TRUE(notZones.contains(file)) << file << " is compiled but not listed";
    }
  }
  EXPECT_TRUE(unlisted.contains("Factory"));
  for (auto name : reference::kNotZones) {
    EXPECT_EQ(findZone(name), nullptr) << name;
  }
}

TEST(ZoneDatabase, TellsTheVersionTheDatabaseStates) {
  auto stated = reference::statedVersion();
  EXPECT_TRUE(std::regex_match(stated, std::regex("[0-9]{4}[a-z]+"))) << stated;
  EXPECT_EQ(databaseVersion(), stated);
}

std::string shown(const std::optional<NamedZone::Transition>& change) {
  if (!change) {
    return "none";
  }
  return std::to_string(change->At) + " " + std::to_string(change->OffsetBefore) + " -> " +
         std::to_string(change->OffsetAfter) + (change->DstAfter ? " dst" : "");
}

std::string shown(const std::optional<Change>& change) {
  if (!change) {
    return "none";
  }
  return shown(NamedZone::Transition{change->At, change->OffsetBefore, change->OffsetAfter,
                                     change->DstAfter});
}

// The previous and next changes of a zone at an instant, against the compiled file.
void expectChangesAsTheFileSays(const NamedZone& zone, const ReferenceZone& file,
                                std::int64_t instant) {
  SCOPED_TRACE(zone.Name() + " at " + std::to_string(instant) + " (" +
               reference::rfc3339(instant, 0) + ")");
  EXPECT_EQ(shown(zone.NextTransition(instant)), shown(file.Next(instant)));
  EXPECT_EQ(shown(zone.PreviousTransition(instant)), shown(file.Previous(instant)));
}

// Changes of offset as published, each looked at exactly at its first instant and a second
// either side: the next change is strictly after the instant, the previous strictly before.
TEST(ZoneDatabase, ChangesOfOffsetAroundRealChanges) {
  struct Row {
    const char* Zone;
    std::int64_t At;
    std::int64_t Before;
    std::int64_t After;
    bool DstAfter;
  };
  const Row rows[] = {
      // Lord Howe's daylight saving time is half an hour.
      {"Australia/Lord_Howe", unixSeconds(2026, 10, 3, 15, 30), 37800, 39600, true},
      {"Australia/Lord_Howe", unixSeconds(2027, 4, 3, 15), 39600, 37800, false},
      {"America/New_York", unixSeconds(2026, 3, 8, 7), -18000, -14400, true},
      // The last change Abseil lists, the first it does not, and one long after.
      {"America/New_York", unixSeconds(2437, 11, 1, 6), -14400, -18000, false},
      {"America/New_York", unixSeconds(2438, 3, 14, 7), -18000, -14400, true},
      {"America/New_York", unixSeconds(2500, 3, 14, 7), -18000, -14400, true},
      // Brazil's last: none since 2019.
      {"America/Sao_Paulo", unixSeconds(2019, 2, 17, 2), -7200, -10800, false},
      // Around British Standard Time, whose start in 1968-10-27 changed no offset.
      {"Europe/London", unixSeconds(1968, 2, 18, 2), 0, 3600, true},
      {"Europe/London", unixSeconds(1971, 10, 31, 2), 3600, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Zone) + " " + reference::rfc3339(row.At, 0));
    const auto* zone = findZone(row.Zone);
    ASSERT_NE(zone, nullptr);
    auto file = ReferenceZone::Load(row.Zone);
    ASSERT_TRUE(file);
    // The reading of the file agrees with what was published.
    EXPECT_EQ(shown(file->Next(row.At - 1)),
              shown(Change{row.At, row.Before, row.After, row.DstAfter}));
    for (auto instant : {row.At - 1, row.At, row.At + 1}) {
      expectChangesAsTheFileSays(*zone, *file, instant);
    }
    auto previous = zone->PreviousTransition(row.At);
    ASSERT_TRUE(previous);
    EXPECT_LT(previous->At, row.At);
  }
  auto saoPaulo = findZone("America/Sao_Paulo");
  ASSERT_NE(saoPaulo, nullptr);
  EXPECT_EQ(shown(saoPaulo->NextTransition(unixSeconds(2019, 2, 17, 2))), "none");
}

// 1968-10-27: London's clocks stayed an hour ahead, but as standard time (BST, British Standard
// Time, with no daylight saving). The file lists a transition there; it is no change of offset.
TEST(ZoneDatabase, AChangeOfAbbreviationOrDstFlagAloneIsNoChange) {
  const auto* zone = findZone("Europe/London");
  ASSERT_NE(zone, nullptr);
  auto file = ReferenceZone::Load("Europe/London");
  ASSERT_TRUE(file);
  auto at = unixSeconds(1968, 10, 26, 23);
  const auto& times = file->TransitionTimes();
  EXPECT_NE(std::find(times.begin(), times.end(), at), times.end());
  for (auto instant : {at - 1, at, at + 1}) {
    expectChangesAsTheFileSays(*zone, *file, instant);
    EXPECT_NE(zone->NextTransition(instant)->At, at);
    EXPECT_NE(zone->PreviousTransition(instant)->At, at);
  }
}

// Every zone, at its first, a middle and its last listed change and, where a rule of daylight
// saving time takes over, at the rule's changes in 2100, around Abseil's reach and in 2600: a
// second before, at and after each, as its compiled file says.
TEST(ZoneDatabase, EveryZoneChangesWhereItsCompiledFileSays) {
  const std::set<std::string> notZones(std::begin(reference::kNotZones),
                                       std::end(reference::kNotZones));
  int zones = 0;
  for (const auto& name : reference::compiledZoneNames()) {
    if (notZones.contains(name)) {
      continue;
    }
    const auto* zone = findZone(name);
    ASSERT_NE(zone, nullptr) << name;
    auto file = ReferenceZone::Load(name);
    ASSERT_TRUE(file) << name;
    ++zones;
    std::vector<std::int64_t> changes;
    const auto& listed = file->ListedChanges();
    if (!listed.empty()) {
      changes = {listed.front().At, listed[listed.size() / 2].At, listed.back().At};
    }
    for (auto year : {2100, 2437, 2438, 2600}) {
      if (auto ruled = file->Next(unixSeconds(year, 1, 1)); ruled && file->Ruled()) {
        changes.push_back(ruled->At);
      }
    }
    // Long after the last change, or never a change.
    changes.push_back(unixSeconds(2600, 7, 1));
    for (auto at : changes) {
      for (auto instant : {at - 1, at, at + 1}) {
        expectChangesAsTheFileSays(*zone, *file, instant);
      }
    }
  }
  EXPECT_GT(zones, 500);
}

}  // namespace
}  // namespace quenlo::zones
