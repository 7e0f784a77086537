#include "names/zone_resolver.hpp"

#include <algorithm>
#include <span>

#include "names/database_facts.hpp"
#include "names/name_index.hpp"
#include "names/name_key.hpp"
#include "names/offset_forms.hpp"
#include "util/errors.hpp"

namespace quenlo::names {
namespace {

std::string_view trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The names of the first kind in `names` (the index keeps them in the order of the kinds).
std::span<const IndexedName> firstKind(std::span<const IndexedName> names) {
  std::size_t n = 0;
  while (n < names.size() && names[n].By == names.front().By) {
    ++n;
  }
  return names.first(n);
}

// One zone of the names of a kind: the one their source chose, or the first when all have the
// same offset at `instant`; otherwise ambiguous.
boost::system::result<Resolution> decide(std::span<const IndexedName> names, std::int64_t instant,
                                         Candidates* ambiguous) {
  const auto& first = names.front();
  auto answer = [&](const zones::NamedZone* zone) {
    return Resolution{zone, zone->Name(), false, first.By, first.Match};
  };
  if (first.Decided) {
    return answer(first.Zones.front());
  }
  std::vector<const zones::NamedZone*> zones;
  for (const auto& name : names) {
    for (const auto* zone : name.Zones) {
      if (std::find(zones.begin(), zones.end(), zone) == zones.end()) {
        zones.push_back(zone);
      }
    }
  }
  auto offset = zones.front()->At(instant).OffsetSeconds;
  bool oneOffset = std::all_of(zones.begin(), zones.end(), [&](const zones::NamedZone* zone) {
    return zone->At(instant).OffsetSeconds == offset;
  });
  if (oneOffset) {
    return answer(zones.front());
  }
  if (ambiguous != nullptr) {
    ambiguous->Zones.clear();
    for (const auto* zone : zones) {
      ambiguous->Zones.push_back(zone->Name());
    }
  }
  return make_error_code(Errc::kAmbiguousTimeZone);
}

}  // namespace

boost::system::result<Resolution> resolveZone(std::string_view input, std::int64_t instant,
                                              Candidates* ambiguous) {
  if (input.size() > kMaxInputBytes) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  // A name in the database's own spelling or "±HH:MM" costs one lookup, as it always did.
  if (const auto* zone = zones::findZone(input)) {
    bool offset = input.front() == '+' || input.front() == '-';
    return Resolution{zone, std::string(input), true, offset ? Found::kOffset : Found::kDatabase,
                      std::string()};
  }
  auto key = nameKey(input);
  if (!key || key->empty()) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  auto names = NameIndex::Get().Lookup(*key);
  if (!names.empty() && names.front().By == Found::kDatabase) {
    return decide(firstKind(names), instant, ambiguous);
  }
  auto text = trimmed(input);
  if (auto seconds = writtenOffset(text)) {
    auto name = offsetZoneName(*seconds);
    if (const auto* zone = zones::findZone(name)) {
      return Resolution{zone, std::move(name), false, Found::kOffset, std::string(text)};
    }
  }
  if (names.empty()) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  return decide(firstKind(names), instant, ambiguous);
}

std::vector<NamedMatch> zonesNamed(std::string_view query) {
  std::vector<NamedMatch> found;
  auto key = nameKey(query);
  if (!key || key->empty()) {
    return found;
  }
  for (const auto& name : NameIndex::Get().Lookup(*key)) {
    if (name.By == Found::kDatabase) {
      continue;
    }
    for (const auto* zone : name.Zones) {
      bool held = std::any_of(found.begin(), found.end(),
                              [&](const NamedMatch& match) { return match.Zone == zone; });
      if (!held) {
        found.push_back({zone, name.Match, name.By});
      }
    }
  }
  const auto& facts = databaseFacts();
  std::stable_partition(found.begin(), found.end(), [&](const NamedMatch& match) {
    return !facts.LinkTargets.contains(match.Zone->Name());
  });
  return found;
}

void prepareZoneNames() { static_cast<void>(NameIndex::Get()); }

}  // namespace quenlo::names
