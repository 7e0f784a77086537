// Time zones by IANA name, from the operating system's database, each loaded once.
#pragma once

#include <absl/time/time.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::zones {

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

  // A wall-clock time's candidates: the instants it names, the same for a unique time; for a
  // skipped one, read with the offset before the change (Later) and after it (Earlier); for a
  // repeated one, its first and second occurrences. Transition: where the offset changes.
  struct Candidates {
    LocalKind Kind = LocalKind::kUnique;
    std::int64_t Earlier = 0;
    std::int64_t Later = 0;
    std::int64_t Transition = 0;
    // Temporal's "compatible": forward by a gap, the earlier of a repeat.
    [[nodiscard]] std::int64_t Compatible() const {
      return Kind == LocalKind::kSkipped ? Later : Earlier;
    }
    // The first instant at or after this wall-clock time: a gap's end.
    [[nodiscard]] std::int64_t First() const {
      return Kind == LocalKind::kSkipped ? Transition : Earlier;
    }
  };
  [[nodiscard]] Candidates Resolve(std::int64_t year, int month, int day, int hour, int minute,
                                   int second) const;

  // A change of UTC offset: its first instant and the offsets around it. Changes of the
  // abbreviation or the daylight saving flag alone are none.
  struct Transition {
    std::int64_t At = 0;
    std::int64_t OffsetBefore = 0;
    std::int64_t OffsetAfter = 0;
    bool DstAfter = false;
  };
  // The first change strictly after `instant` and the last strictly before it; nullopt when
  // there is none (a fixed offset, after a zone's last rule).
  [[nodiscard]] std::optional<Transition> NextTransition(std::int64_t instant) const;
  [[nodiscard]] std::optional<Transition> PreviousTransition(std::int64_t instant) const;

 private:
  // The next or previous change as abseil knows it, changes of abbreviation alone skipped.
  [[nodiscard]] std::optional<Transition> Step(std::int64_t instant, bool forward) const;
  // Still changes its offset in the last year abseil lists changes for.
  [[nodiscard]] bool ChangesPastAbseilsReach() const;
  // The first change after (or the last before) `instant`, from the offsets alone.
  [[nodiscard]] std::optional<Transition> Scan(std::int64_t instant, bool forward) const;

  std::string name_;
  absl::TimeZone zone_;
};

// The server's own zone, by the name it goes by here (TZ, else what /etc/localtime points to),
// or, when that names no zone of the database, the local zone as "localtime".
[[nodiscard]] const NamedZone& localZone();

// Every name findZone takes from the database (fixed offsets aside), in code point order.
[[nodiscard]] const std::vector<std::string_view>& zoneNameList();

// The version of the database the zones are read from ("2025b"); empty when unknown.
[[nodiscard]] std::string_view databaseVersion();

// Names longer than this are refused before any lookup.
inline constexpr std::size_t kMaxZoneNameBytes = 255;

// The zone of that IANA name (a zone or a link of the system's tzdata), or of a fixed offset
// "+HH:MM" / "-HH:MM" (hours 00-23, minutes 00-59; never daylight saving time), or nullptr.
// Names are matched against the database's own list, never used as a path; a zone of a fixed
// offset is named as it was asked for ("-00:00" too).
[[nodiscard]] const NamedZone* findZone(std::string_view name);

}  // namespace quenlo::zones
