#include "names/name_index.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "names/cldr_names.hpp"
#include "names/database_facts.hpp"
#include "names/gazetteer.hpp"
#include "names/name_key.hpp"

namespace quenlo::names {
namespace {

// The national name of China's time, in no CLDR table.
constexpr std::string_view kBeijingTime = "北京时间";
constexpr std::string_view kBeijingTimeZone = "Asia/Shanghai";

// A year of samples a month apart around the index's making, to see both of a zone's
// abbreviations where it changes between them.
constexpr std::int64_t kMonth = std::int64_t{30} * 86400;
constexpr int kMonthsAround = 6;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The database's name for a zone CLDR names by its own identifier: the identifier itself when
// the database has it as a zone or as a country's zone in zone.tab (Europe/Busingen); else the
// name zone.tab gives that country's zone (Asia/Calcutta → Asia/Kolkata, Africa/Asmera →
// Africa/Asmara); else the zone the link stands for. nullptr when the database lacks it.
class DatabaseNames {
 public:
  const zones::NamedZone* Of(const std::string& cldrID) {
    auto [it, added] = known_.try_emplace(cldrID, nullptr);
    if (added) {
      it->second = Look(cldrID);
    }
    return it->second;
  }

 private:
  static const zones::NamedZone* Look(const std::string& id) {
    const auto& facts = databaseFacts();
    if (zones::findZone(id) == nullptr) {
      return nullptr;
    }
    if (!facts.LinkTargets.contains(id) || facts.CountriesOf.contains(id)) {
      return zones::findZone(id);
    }
    // A country's zone that CLDR holds the same as this one (Asmara, a zone of its own in a
    // database built with backzone, for CLDR's Asmera, which that database links to Nairobi),
    // or that the database does.
    auto canonical = facts.Canonical(id);
    auto names = facts.NamesOf.find(regionOf(id));
    if (names != facts.NamesOf.end()) {
      auto cldrID = cldrCanonical(id);
      for (const auto& name : names->second) {
        if (cldrCanonical(name) == cldrID) {
          return zones::findZone(name);
        }
      }
      for (const auto& name : names->second) {
        if (facts.Canonical(name) == canonical) {
          return zones::findZone(name);
        }
      }
    }
    return zones::findZone(canonical);
  }

  std::map<std::string, const zones::NamedZone*> known_;
};

bool isNumeric(std::string_view abbreviation) {
  return abbreviation.empty() || abbreviation[0] == '+' || abbreviation[0] == '-' ||
         (abbreviation[0] >= '0' && abbreviation[0] <= '9');
}

}  // namespace

const NameIndex& NameIndex::Get() {
  static const NameIndex kIndex;
  return kIndex;
}

std::span<const IndexedName> NameIndex::Lookup(std::string_view key) const {
  auto it = entries_.find(std::string(key));
  if (it == entries_.end()) {
    return {};
  }
  return it->second;
}

bool NameIndex::Add(std::string_view text, IndexedName name) {
  auto key = nameKey(text);
  if (!key || key->empty() || name.Zones.empty()) {
    return false;
  }
  auto& names = entries_[*key];
  // The same name from the same kind of source for the same zones adds nothing.
  for (const auto& held : names) {
    if (held.By == name.By && held.Zones == name.Zones) {
      return false;
    }
  }
  names.push_back(std::move(name));
  return true;
}

NameIndex::NameIndex() {
  auto started = std::chrono::steady_clock::now();
  auto now = unixNow();
  DatabaseNames database;
  auto zonesOf = [&](const std::vector<std::string>& ids) {
    std::vector<const zones::NamedZone*> out;
    for (const auto& id : ids) {
      const auto* zone = database.Of(id);
      if (zone == nullptr) {
        ++figures_.SkippedZones;
      } else if (std::find(out.begin(), out.end(), zone) == out.end()) {
        out.push_back(zone);
      }
    }
    return out;
  };
  auto addAll = [&](const std::vector<CldrName>& names, Found by) {
    std::size_t added = 0;
    for (const auto& name : names) {
      added += Add(name.Text, {by, name.Text, zonesOf(name.Zones), name.Decided}) ? 1 : 0;
    }
    return added;
  };

  for (auto name : zones::zoneNameList()) {
    if (const auto* zone = zones::findZone(name)) {
      figures_.DatabaseNames += Add(name, {Found::kDatabase, std::string(name), {zone}}) ? 1 : 0;
    }
  }

  auto cldr = readCldrNames(now);
  figures_.WindowsNames = addAll(cldr.Windows, Found::kWindows);
  figures_.ChineseLongNames = cldr.ChineseLongNames;
  figures_.EnglishLongNames = cldr.EnglishLongNames;
  figures_.ChineseExemplars = cldr.ChineseExemplars;
  figures_.EnglishExemplars = cldr.EnglishExemplars;
  addAll(cldr.LongNames, Found::kLocalizedName);
  addAll(cldr.Exemplars, Found::kLocalizedName);
  Add(kBeijingTime,
      {Found::kLocalizedName, std::string(kBeijingTime), {zones::findZone(kBeijingTimeZone)}});

  figures_.CountryNames = addAll(cldr.Countries, Found::kCountry);
  std::set<std::string_view> countries;
  for (const auto& name : cldr.Countries) {
    if (name.Text.size() == 2) {
      countries.insert(name.Text);
    }
  }
  figures_.Countries = countries.size();

  // Cities, most populous first: the first city to take a name keeps it.
  std::set<std::string> cityKeys;
  for (const auto& city : gazetteerCities()) {
    const auto* zone = database.Of(std::string(city.Zone));
    if (zone == nullptr) {
      ++figures_.SkippedZones;
      continue;
    }
    ++figures_.Cities;
    for (auto text : {city.Name, city.Ascii, city.Chinese}) {
      auto key = nameKey(text);
      if (!key || key->empty() || !cityKeys.insert(*key).second) {
        continue;
      }
      std::string match(text);
      match += ", ";
      match += city.Country;
      figures_.CityNames += Add(text, {Found::kCity, std::move(match), {zone}}) ? 1 : 0;
    }
  }

  figures_.CldrAbbreviations = addAll(cldr.Abbreviations, Found::kAbbreviation);
  // The database's own abbreviations in use this year: a zone stands for itself, or for its
  // metazone's golden zone when that zone uses the abbreviation too (Brisbane's AEST is
  // Sydney's; Dublin's IST is Dublin's, not the GMT metazone's Reykjavik).
  struct Used {
    const zones::NamedZone* Zone = nullptr;
    std::set<std::string, std::less<>> Abbreviations;
  };
  std::map<std::string, Used, std::less<>> used;  // by zone name, for an order that stays
  const auto& facts = databaseFacts();
  for (auto name : zones::zoneNameList()) {
    const auto* zone = zones::findZone(name);
    if (zone == nullptr || facts.LinkTargets.contains(name)) {
      continue;
    }
    auto& entry = used[std::string(name)];
    entry.Zone = zone;
    for (int month = -kMonthsAround; month <= kMonthsAround; ++month) {
      auto abbreviation = zone->At(now + month * kMonth).Abbreviation;
      if (!isNumeric(abbreviation)) {
        entry.Abbreviations.emplace(abbreviation);
      }
    }
  }
  std::set<std::string> databaseAbbreviations;
  for (const auto& [name, entry] : used) {
    const auto* golden = database.Of(goldenZoneOf(name, now));
    auto goldenUsed = golden != nullptr ? used.find(golden->Name()) : used.end();
    for (const auto& abbreviation : entry.Abbreviations) {
      bool shared =
          goldenUsed != used.end() && goldenUsed->second.Abbreviations.contains(abbreviation);
      const auto* standing = shared ? golden : entry.Zone;
      if (Add(abbreviation, {Found::kAbbreviation, abbreviation, {standing}})) {
        databaseAbbreviations.insert(abbreviation);
      }
    }
  }
  figures_.DatabaseAbbreviations = databaseAbbreviations.size();

  for (auto& [key, names] : entries_) {
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.By < b.By; });
  }
  figures_.Keys = entries_.size();
  figures_.BuildMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
}

}  // namespace quenlo::names
