// Every name the resolver knows, by its name key, built once on first use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "names/found_by.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::names {

// One name and the zones it stands for, each a zone of the database under the name answers give
// it, the one to answer first first.
struct IndexedName {
  Found By = Found::kDatabase;
  std::string Match;  // what answers say matched: "中国标准时间", "Beijing, CN"
  std::vector<const zones::NamedZone*> Zones;
  bool Decided = false;  // its source chose among them: a country's primary zone
};

// How many names of each kind went in, and what building took.
struct IndexFigures {
  std::size_t DatabaseNames = 0, WindowsNames = 0, ChineseLongNames = 0, EnglishLongNames = 0,
              ChineseExemplars = 0, EnglishExemplars = 0, Countries = 0, CountryNames = 0,
              Cities = 0, CityNames = 0, CldrAbbreviations = 0, DatabaseAbbreviations = 0;
  std::size_t Keys = 0;
  std::size_t SkippedZones = 0;  // names whose zone the database does not hold
  std::int64_t BuildMicroseconds = 0;
};

class NameIndex {
 public:
  // The one index, built on first use by whichever thread asks first.
  [[nodiscard]] static const NameIndex& Get();

  // Every name `key` (a name key) stands for, in the order of the kinds (Found), or none.
  [[nodiscard]] std::span<const IndexedName> Lookup(std::string_view key) const;
  // Every key with its names, for searches that look further.
  [[nodiscard]] const std::unordered_map<std::string, std::vector<IndexedName>>& Entries() const {
    return entries_;
  }
  [[nodiscard]] const IndexFigures& Figures() const { return figures_; }

 private:
  NameIndex();
  // False when the name adds nothing: no key, no zone, or held already.
  bool Add(std::string_view text, IndexedName name);

  std::unordered_map<std::string, std::vector<IndexedName>> entries_;
  IndexFigures figures_;
};

}  // namespace quenlo::names
