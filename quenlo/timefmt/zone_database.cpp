#include "timefmt/zone_database.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <sstream>

namespace quenlo::timefmt {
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

NamedZone::LocalTime NamedZone::FromLocal(std::int64_t year, int month, int day, int hour,
                                          int minute, int second) const {
  auto info = zone_.At(absl::CivilSecond(year, month, day, hour, minute, second));
  LocalTime local;
  switch (info.kind) {
    case absl::TimeZone::TimeInfo::UNIQUE: local.Kind = LocalKind::kUnique; break;
    case absl::TimeZone::TimeInfo::SKIPPED: local.Kind = LocalKind::kSkipped; break;
    case absl::TimeZone::TimeInfo::REPEATED: local.Kind = LocalKind::kRepeated; break;
  }
  local.UnixSeconds = absl::ToUnixSeconds(info.pre);
  return local;
}

const NamedZone* findZone(std::string_view name) {
  if (name.empty() || name.size() > kMaxZoneNameBytes) {
    return nullptr;
  }
  static LoadedZones zones;
  return zones.Find(name);
}

}  // namespace quenlo::timefmt
