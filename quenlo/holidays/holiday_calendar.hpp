// China's public holidays as the State Council announced them, year by year, and the working
// days they make: Monday to Friday at work and the weekend off, except the days an arrangement
// gives off (holidays and the weekdays moved by 调休) and the make-up working days (调休上班).
#pragma once

#include <absl/time/civil_time.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenlo::holidays {

// What a day off of a holiday is: a statutory holiday (法定节假日, paid at three times for work by
// the Labour Law), a weekend day within the break, or a weekday given off by the arrangement (a
// rest day moved from a make-up working day, 调休).
enum class DayKind { kStatutory, kWeekend, kSwapped };

struct DayOff {
  absl::CivilDay Date;
  DayKind Kind = DayKind::kWeekend;
};

struct Notice {
  std::string Title;
  std::string Url;
};

struct Holiday {
  std::string Name;     // 春节, or the notice's name of a joint break: 国庆节、中秋节
  std::string English;  // Spring Festival
  std::vector<std::string> Festivals;  // the festivals of the 办法 the break holds
  std::vector<DayOff> DaysOff;         // in order
  std::vector<absl::CivilDay> MakeUpWorkdays;
  int StatutoryDays = 0;
  std::vector<Notice> Notices;   // the year's arrangement, then any notice that changed it
  std::vector<std::string> Law;  // the act whose version of the 办法 names the statutory days
};

struct Source {
  std::string Name;
  std::string Url;
  std::string Commit;
  std::string File;
  std::string Licence;
};

// One year's arrangement: the year of the notice's title, whose days may begin in the December
// before (2019's 元旦 break starts on 2018-12-30).
struct HolidayYear {
  int Year = 0;
  Source From;
  std::string Law;
  std::vector<Holiday> Holidays;
};

// What the arrangement says of a day it names.
struct DayRule {
  bool Off = false;  // a day off; otherwise a make-up working day
  DayKind Kind = DayKind::kWeekend;
  int Year = 0;             // the arrangement's year
  std::size_t Holiday = 0;  // its index in that year's holidays
};

class HolidayCalendar {
 public:
  HolidayCalendar() = default;  // knows no year
  // Refuses nothing: `years` come from our own checked files (a later day of one date wins).
  explicit HolidayCalendar(std::vector<HolidayYear> years);

  [[nodiscard]] const HolidayYear* Year(int year) const;
  // An arrangement was announced for the year.
  [[nodiscard]] bool Knows(int year) const { return years_.contains(year); }
  [[nodiscard]] bool Empty() const { return years_.empty(); }
  [[nodiscard]] std::optional<int> FirstYear() const;
  [[nodiscard]] std::optional<int> LastYear() const;
  // Every year from `first` to `last` has an arrangement; at most as many checks as known years.
  [[nodiscard]] bool KnowsAll(std::int64_t first, std::int64_t last) const;

  // The arrangement's word on the day, or null for an ordinary day.
  [[nodiscard]] const DayRule* RuleOn(absl::CivilDay day) const;
  [[nodiscard]] const Holiday& HolidayOf(const DayRule& rule) const;

  [[nodiscard]] bool IsWorkday(absl::CivilDay day) const;
  // Working days in [start, end) for start <= end, from whole weeks and the days the arrangements
  // name, without a walk over the days.
  [[nodiscard]] std::int64_t WorkdaysBetween(absl::CivilDay start, absl::CivilDay end) const;
  // Of those, the days the arrangements changed: weekdays off and weekend make-up working days.
  struct Changes {
    std::int64_t WeekdaysOff = 0;
    std::int64_t WeekendWorkdays = 0;
  };
  [[nodiscard]] Changes ChangesBetween(absl::CivilDay start, absl::CivilDay end) const;
  // The number of days the arrangements name; bounds a search over working days.
  [[nodiscard]] std::int64_t NamedDays() const { return static_cast<std::int64_t>(days_.size()); }

 private:
  std::map<int, HolidayYear> years_;
  std::vector<absl::CivilDay> days_;  // every day an arrangement names, ascending
  std::vector<DayRule> rules_;        // beside days_
  // weekdaysOff_[i], weekendWorkdays_[i]: of days_[0..i), the weekdays off, the weekend workdays.
  std::vector<std::int64_t> weekdaysOff_{0};
  std::vector<std::int64_t> weekendWorkdays_{0};
};

// Monday to Friday.
[[nodiscard]] bool isWeekday(absl::CivilDay day);
// Monday to Friday in [start, end), start <= end, by whole weeks.
[[nodiscard]] std::int64_t weekdaysBetween(absl::CivilDay start, absl::CivilDay end);

}  // namespace quenlo::holidays
