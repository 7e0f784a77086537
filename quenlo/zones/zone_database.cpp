#include "zones/zone_database.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <sstream>

namespace quenlo::zones {
namespace {

// The zic source that Debian's tzdata ships: its "Z NAME ..." and "L TARGET NAME" lines list
// every zone and link the compiled database holds.
constexpr const char* kZoneList = "/usr/share/zoneinfo/tzdata.zi";

std::set<std::string, std::less<>> readZoneNames() {
  std::set<std::string, std::less<>> names;
  std::ifstream in(kZoneList);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, first, second;
    fields >> kind >> first >> second;
    if (kind == "Z") {
      names.insert(first);
    } else if (kind == "L") {
      names.insert(second);
    }
  }
  names.erase("Factory");
  return names;
}

const std::set<std::string, std::less<>>& zoneNames() {
  static const auto kNames = readZoneNames();
  return kNames;
}

// Abseil lists a zone's changes of offset up to the end of 2437 only, though its At() applies the
// zone's last rule up to 9999: past that, the changes are found from the offsets.
constexpr std::int64_t kAbseilsLastYear = 14737161600;  // 2437-01-01T00:00:00Z
constexpr std::int64_t kAbseilsReach = 14768697600;     // 2438-01-01T00:00:00Z
// The last second of 9999 anywhere, for the transitions of the four-digit calendar.
constexpr std::int64_t kLastSecond = 253402300799 + std::int64_t{14} * 3600;
constexpr std::int64_t kFirstSecond = -62135596800 - std::int64_t{14} * 3600;

// "+HH:MM" or "-HH:MM" (hours 00-23, minutes 00-59) as seconds east of UTC; nullopt for
// anything else.
std::optional<int> fixedOffset(std::string_view name) {
  auto digit = [&](std::size_t i) { return name[i] >= '0' && name[i] <= '9'; };
  if (name.size() != 6 || (name[0] != '+' && name[0] != '-') || !digit(1) || !digit(2) ||
      name[3] != ':' || !digit(4) || !digit(5)) {
    return std::nullopt;
  }
  int hours = (name[1] - '0') * 10 + (name[2] - '0');
  int minutes = (name[4] - '0') * 10 + (name[5] - '0');
  if (hours > 23 || minutes > 59) {
    return std::nullopt;
  }
  int seconds = hours * 3600 + minutes * 60;
  return name[0] == '-' ? -seconds : seconds;
}

// Zones are loaded on first use and kept for the life of the process; the set of names bounds
// how many there can be.
class LoadedZones {
 public:
  const NamedZone* Find(std::string_view name) {
    {
      std::shared_lock lock(mutex_);
      auto it = zones_.find(name);
      if (it != zones_.end()) {
        return it->second.get();
      }
    }
    auto offset = fixedOffset(name);
    if (!offset && !zoneNames().contains(name)) {
      return nullptr;
    }
    std::unique_lock lock(mutex_);
    auto it = zones_.find(name);
    if (it != zones_.end()) {
      return it->second.get();
    }
    absl::TimeZone zone;
    if (offset) {
      zone = absl::FixedTimeZone(*offset);
    } else if (!absl::LoadTimeZone(std::string(name), &zone)) {
      return nullptr;
    }
    auto loaded = std::make_unique<NamedZone>(std::string(name), zone);
    auto* result = loaded.get();
    zones_.emplace(std::string(name), std::move(loaded));
    return result;
  }

 private:
  std::shared_mutex mutex_;
  std::map<std::string, std::unique_ptr<NamedZone>, std::less<>> zones_;
};

}  // namespace

ZoneState NamedZone::At(std::int64_t unixSeconds) const {
  auto info = zone_.At(absl::FromUnixSeconds(unixSeconds));
  return {info.offset, info.is_dst, info.zone_abbr};
}

std::tm NamedZone::Calendar(std::int64_t unixSeconds) const {
  auto info = zone_.At(absl::FromUnixSeconds(unixSeconds));
  const auto& cs = info.cs;
  std::tm tm{};
  tm.tm_year = static_cast<int>(cs.year() - 1900);
  tm.tm_mon = cs.month() - 1;
  tm.tm_mday = cs.day();
  tm.tm_hour = cs.hour();
  tm.tm_min = cs.minute();
  tm.tm_sec = cs.second();
  // absl counts weekdays from Monday; tm from Sunday.
  tm.tm_wday = (static_cast<int>(absl::GetWeekday(cs)) + 1) % 7;
  tm.tm_yday = absl::GetYearDay(cs) - 1;
  tm.tm_isdst = info.is_dst ? 1 : 0;
  tm.tm_gmtoff = info.offset;
  tm.tm_zone = info.zone_abbr;  // absl keeps abbreviations alive with the zone
  return tm;
}

NamedZone::Candidates NamedZone::Resolve(std::int64_t year, int month, int day, int hour,
                                         int minute, int second) const {
  auto info = zone_.At(absl::CivilSecond(year, month, day, hour, minute, second));
  Candidates c;
  c.Earlier = c.Later = c.Transition = absl::ToUnixSeconds(info.pre);
  switch (info.kind) {
    case absl::TimeZone::TimeInfo::UNIQUE: break;
    case absl::TimeZone::TimeInfo::SKIPPED:
      // `pre` reads the time with the offset before the gap, which lands after it.
      c.Kind = LocalKind::kSkipped;
      c.Earlier = absl::ToUnixSeconds(info.post);
      c.Transition = absl::ToUnixSeconds(info.trans);
      break;
    case absl::TimeZone::TimeInfo::REPEATED:
      c.Kind = LocalKind::kRepeated;
      c.Later = absl::ToUnixSeconds(info.post);
      c.Transition = absl::ToUnixSeconds(info.trans);
      break;
  }
  return c;
}

std::optional<NamedZone::Transition> NamedZone::Step(std::int64_t instant, bool forward) const {
  auto t = absl::FromUnixSeconds(instant);
  absl::TimeZone::CivilTransition change;
  // A change of abbreviation alone is skipped; a zone makes few of those in a row.
  for (int i = 0; i < 64; ++i) {
    bool found = forward ? zone_.NextTransition(t, &change) : zone_.PrevTransition(t, &change);
    if (!found) {
      return std::nullopt;
    }
    auto at = absl::ToUnixSeconds(zone_.At(change.to).trans);
    auto before = zone_.At(absl::FromUnixSeconds(at - 1));
    auto after = zone_.At(absl::FromUnixSeconds(at));
    if (before.offset != after.offset) {
      return Transition{at, before.offset, after.offset, after.is_dst};
    }
    t = absl::FromUnixSeconds(at);
  }
  return std::nullopt;
}

bool NamedZone::ChangesPastAbseilsReach() const { return Step(kAbseilsLastYear, true).has_value(); }

std::optional<NamedZone::Transition> NamedZone::Scan(std::int64_t instant, bool forward) const {
  // A zone that follows a rule changes its offset at least once a year, and never twice in a
  // day: day by day for a year and a little, then to the second.
  auto offsetAt = [&](std::int64_t t) { return zone_.At(absl::FromUnixSeconds(t)).offset; };
  // Backward, the search starts just before the instant: a change at the instant itself is not
  // before it.
  if (!forward) {
    --instant;
  }
  auto from = offsetAt(instant);
  for (std::int64_t day = 1; day <= 400; ++day) {
    auto probe = forward ? instant + day * 86400 : instant - day * 86400;
    if (offsetAt(probe) == from) {
      continue;
    }
    // The change lies between the last probe with the old offset and this one.
    std::int64_t same = forward ? probe - 86400 : probe + 86400;
    std::int64_t changed = probe;
    while (same - changed != 1 && changed - same != 1) {
      auto middle = same + (changed - same) / 2;
      (offsetAt(middle) == from ? same : changed) = middle;
    }
    // Forward, the change begins at `changed`; backward, the old offset began at `same`.
    auto at = forward ? changed : same;
    auto after = zone_.At(absl::FromUnixSeconds(at));
    return Transition{at, offsetAt(at - 1), after.offset, after.is_dst};
  }
  return std::nullopt;
}

std::optional<NamedZone::Transition> NamedZone::NextTransition(std::int64_t instant) const {
  auto next = Step(instant, true);
  if (!next && ChangesPastAbseilsReach()) {
    next = Scan(instant, true);
  }
  if (!next || next->At > kLastSecond || Calendar(next->At).tm_year + 1900 > 9999) {
    return std::nullopt;
  }
  return next;
}

std::optional<NamedZone::Transition> NamedZone::PreviousTransition(std::int64_t instant) const {
  // Past abseil's reach it reports its last transition, not the rule's.
  auto previous = instant > kAbseilsReach && ChangesPastAbseilsReach() ? Scan(instant, false)
                                                                       : Step(instant, false);
  if (!previous || previous->At < kFirstSecond || Calendar(previous->At).tm_year + 1900 < 1) {
    return std::nullopt;
  }
  return previous;
}

const NamedZone& localZone() {
  static const NamedZone& kLocal = []() -> const NamedZone& {
    std::string name;
    // Read once, before any thread of the server could change the environment.
    if (const char* tz = std::getenv("TZ")) {  // NOLINT(concurrency-mt-unsafe): read once
      name = tz;
      if (name.starts_with(':')) {
        name.erase(0, 1);
      }
    } else {
      std::error_code ec;  // a copied file rather than a link leaves the name unknown
      auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
      auto at = target.find("zoneinfo/");
      if (!ec && at != std::string::npos) {
        name = target.substr(at + 9);
      }
    }
    std::error_code ec;
    if (name.empty() && !std::filesystem::exists("/etc/localtime", ec)) {
      name = "UTC";  // glibc's local zone without TZ or /etc/localtime
    }
    if (const auto* zone = findZone(name)) {
      return *zone;
    }
    return *new NamedZone("localtime", absl::LocalTimeZone());
  }();
  return kLocal;
}

const std::vector<std::string_view>& zoneNameList() {
  static const std::vector<std::string_view> kList(zoneNames().begin(), zoneNames().end());
  return kList;
}

std::string_view databaseVersion() {
  static const std::string kVersion = [] {
    std::ifstream in(kZoneList);
    std::string line;
    std::getline(in, line);
    constexpr std::string_view kPrefix = "# version ";
    return line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : std::string();
  }();
  return kVersion;
}

const NamedZone* findZone(std::string_view name) {
  if (name.empty() || name.size() > kMaxZoneNameBytes) {
    return nullptr;
  }
  static LoadedZones zones;
  return zones.Find(name);
}

}  // namespace quenlo::zones
