// For the tests only: the compiled zone files under /usr/share/zoneinfo read here, apart from
// Abseil and from tzdata.zi, as the reference the zones are checked against. Transitions and
// local time types come from a file's 64-bit section; after its last transition, the footer's
// POSIX TZ string gives the changes year by year.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::zones::reference {

inline constexpr std::string_view kZoneDirectory = "/usr/share/zoneinfo";

// The names of every compiled zone file of the tree (a link counts under its own name), found
// by walking it and reading each file's magic; the trees posix/ and right/ (the same zones
// again, and with leap seconds) are left out.
[[nodiscard]] std::set<std::string> compiledZoneNames();

// Compiled files that name no zone of the database: zic's placeholder zone for an unset clock,
// the rules POSIX TZ strings once borrowed, and Debian's link to the machine's own zone.
inline constexpr std::string_view kNotZones[] = {"Factory", "posixrules", "localtime"};

// The version tzdata.zi states ("2025b"), read from its "# version" comment wherever it stands;
// empty when there is none.
[[nodiscard]] std::string statedVersion();

// A change of UTC offset; changes of the abbreviation or the daylight saving flag alone are
// none.
struct Change {
  std::int64_t At = 0;
  std::int64_t OffsetBefore = 0;
  std::int64_t OffsetAfter = 0;
  bool DstAfter = false;
  friend bool operator==(const Change&, const Change&) = default;
};

// One local time type of a file.
struct LocalType {
  std::int64_t Offset = 0;
  bool IsDst = false;
  std::string Abbreviation;
};

// A footer's rule of daylight saving time: a date in the POSIX form (Jn, n or Mm.w.d) and the
// local time of day at which the change takes place.
struct RuleDate {
  char Kind = 'M';  // 'J' (1-365, no leap day), 'D' (0-365) or 'M'
  int Day = 0;      // J or D: the day; M: the day of the week, 0 Sunday
  int Month = 0;
  int Week = 0;  // 1-5, 5 the last
  std::int64_t Time = 7200;
};

class ReferenceZone {
 public:
  // The compiled file of that name, or nullopt when it cannot be read as TZif version 2 or
  // later.
  [[nodiscard]] static std::optional<ReferenceZone> Load(std::string_view name);

  // The first change strictly after `instant` and the last strictly before it.
  [[nodiscard]] std::optional<Change> Next(std::int64_t instant) const;
  [[nodiscard]] std::optional<Change> Previous(std::int64_t instant) const;
  // The UTC offset in force at `instant`.
  [[nodiscard]] std::int64_t OffsetAt(std::int64_t instant) const;

  // The changes the file lists, in order.
  [[nodiscard]] const std::vector<Change>& ListedChanges() const { return listed_; }
  // Every transition time the file lists, changes of offset or not.
  [[nodiscard]] const std::vector<std::int64_t>& TransitionTimes() const { return times_; }
  // Whether the footer's rule keeps changing the offset after the listed transitions.
  [[nodiscard]] bool Ruled() const { return ruled_; }

 private:
  // The footer rule's two changes of the year `year`, in order.
  [[nodiscard]] std::vector<Change> RuleChanges(std::int64_t year) const;

  std::vector<std::int64_t> times_;
  std::vector<LocalType> types_;
  std::vector<Change> listed_;
  bool ruled_ = false;
  std::int64_t standardOffset_ = 0;
  std::int64_t dstOffset_ = 0;
  RuleDate start_;
  RuleDate end_;
};

// Unix seconds of a UTC calendar time, and an instant as RFC 3339 at an offset ("Z" at zero,
// seconds of the offset when it has any).
[[nodiscard]] std::int64_t unixSeconds(std::int64_t year, int month, int day, int hour = 0,
                                       int minute = 0, int second = 0);
[[nodiscard]] std::string rfc3339(std::int64_t instant, std::int64_t offset);
// "+05:30", "-00:00:52".
[[nodiscard]] std::string offsetText(std::int64_t offset);

}  // namespace quenlo::zones::reference
