// The one resolver of zone names: what a caller wrote ("Beijing", "中国标准时间", "UTC+8",
// "asia/tokyo", "PST") to a zone of the system's database, or a failure that says why.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/found_by.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::names {

struct Resolution {
  const zones::NamedZone* Zone = nullptr;
  std::string Name;      // as answers name the zone: the database's spelling, "+08:00"
  bool AsAsked = false;  // a database name in its own spelling, or "±HH:MM": nothing more to say
  Found By = Found::kDatabase;
  std::string Match;  // what matched: "Beijing, CN", "中国标准时间", "China Standard Time"
};

struct Candidates {
  std::vector<std::string> Zones;
};

// The zone `input` names at `instant` (Unix seconds), trying in order: a database name or link
// in its own spelling, then in any case; a fixed offset as people write it ("UTC+8", "+0530",
// "Z"); a Windows zone name; a zone's long name or exemplar city in Chinese or English (CLDR),
// or 北京时间; a country or region by code or name; a city of the gazetteer; an abbreviation.
// The first that matches wins. Names that stand for zones of different offsets at `instant`
// are kAmbiguousTimeZone, with the zones in `ambiguous` when given; anything else that names no
// zone (over kMaxInputBytes, not UTF-8, a control character) is kUnknownTimeZone.
[[nodiscard]] boost::system::result<Resolution> resolveZone(std::string_view input,
                                                            std::int64_t instant,
                                                            Candidates* ambiguous = nullptr);

// Builds the index of names now (100-200 ms), so that the first request that names a zone by more
// than its database spelling does not wait for it.
void prepareZoneNames();

// Up to `count` names the resolver knows nearest to `input` by edit distance, nearest first
// (for hints after a failure); none when nothing is near.
[[nodiscard]] std::vector<std::string> nearestNames(std::string_view input, std::size_t count = 5);

// A zone that a name other than a database name found, for searches of the zone list.
struct NamedMatch {
  const zones::NamedZone* Zone = nullptr;
  std::string Match;
  Found By = Found::kDatabase;
};

// Every zone `query` stands for as a Windows, localized, country, city or abbreviation name (a
// country's zones all, not only the one resolveZone answers), in the order of those kinds,
// zones before links; none for a query that is only a database name or none at all.
[[nodiscard]] std::vector<NamedMatch> zonesNamed(std::string_view query);

}  // namespace quenlo::names
