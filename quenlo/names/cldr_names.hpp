// The names CLDR gives zones, as ICU carries them: only names, never offsets (those come from the
// system's database through zones/).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlo::names {

// One name and the zones it stands for, by CLDR's identifiers ("Asia/Calcutta"), the zone to
// answer first; Decided when CLDR itself chose one of several (a country's primary zone).
struct CldrName {
  std::string Text;
  std::vector<std::string> Zones;
  bool Decided = false;
};

struct CldrNames {
  std::vector<CldrName> Windows;        // "China Standard Time", its golden zone
  std::vector<CldrName> LongNames;      // zh and en: metazones' and zones' long names
  std::vector<CldrName> Exemplars;      // zh and en: exemplar cities
  std::vector<CldrName> Countries;      // codes and zh and en names, their zones
  std::vector<CldrName> Abbreviations;  // en and its regional locales: short names
  // Counts for the record: long names and exemplars in each language.
  std::size_t ChineseLongNames = 0, EnglishLongNames = 0;
  std::size_t ChineseExemplars = 0, EnglishExemplars = 0;
};

// Everything read from ICU at `unixSeconds` (a metazone is the one a zone is in then).
[[nodiscard]] CldrNames readCldrNames(std::int64_t unixSeconds);

// The zone that stands for `zone`'s metazone at `unixSeconds` (its golden zone, region "001"),
// in CLDR's identifiers; empty when the zone is in no metazone then.
[[nodiscard]] std::string goldenZoneOf(std::string_view zone, std::int64_t unixSeconds);

// The region CLDR puts a zone in ("IN" for "Asia/Kolkata"); empty for "001" or an unknown one.
[[nodiscard]] std::string regionOf(std::string_view zone);

// ICU's canonical identifier of a zone ("Asia/Calcutta" for "Asia/Kolkata"), or empty.
[[nodiscard]] std::string cldrCanonical(std::string_view zone);

}  // namespace quenlo::names
