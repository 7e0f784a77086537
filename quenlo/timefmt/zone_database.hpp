// Time zones by IANA name, from the operating system's database, each loaded once.
#pragma once

#include <absl/time/time.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quenlo::timefmt {

// What a zone says of one instant.
struct ZoneState {
  std::int64_t OffsetSeconds = 0;  // east of UTC
  bool IsDst = false;
  std::string_view Abbreviation;  // "JST", "EDT", "+0545"; stays valid as long as the zone
};

class NamedZone {
 public:
  NamedZone(std::string name, absl::TimeZone zone) : name_(std::move(name)), zone_(zone) {}

  [[nodiscard]] const std::string& Name() const { return name_; }
  [[nodiscard]] ZoneState At(std::int64_t unixSeconds) const;
  // The calendar form of a whole second in this zone, with tm_gmtoff and tm_zone set.
  [[nodiscard]] std::tm Calendar(std::int64_t unixSeconds) const;

  // How a local time of this zone maps to instants.
  enum class LocalKind { kUnique, kSkipped, kRepeated };
  struct LocalTime {
    LocalKind Kind = LocalKind::kUnique;
    std::int64_t UnixSeconds = 0;  // for a repeated time, its first occurrence
  };
  [[nodiscard]] LocalTime FromLocal(std::int64_t year, int month, int day, int hour, int minute,
                                    int second) const;

 private:
  std::string name_;
  absl::TimeZone zone_;
};

// Names longer than this are refused before any lookup.
inline constexpr std::size_t kMaxZoneNameBytes = 255;

// The zone of that IANA name (a zone or a link of the system's tzdata), or of a fixed offset
// "+HH:MM" / "-HH:MM" (hours 00-23, minutes 00-59; never daylight saving time), or nullptr.
// Names are matched against the database's own list, never used as a path; a zone of a fixed
// offset is named as it was asked for ("-00:00" too).
[[nodiscard]] const NamedZone* findZone(std::string_view name);

}  // namespace quenlo::timefmt
