#include "chinese_calendar/chinese_calendar.hpp"

#include <cmath>

#include "chinese_calendar/calendar_tables.hpp"
#include "chinese_calendar/month_start_doubt.hpp"
#include "util/errors.hpp"

namespace quenlo::chinese {
namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;

// The 岁 holding a supported day: the one ending in the day's year, unless the day is already
// in the next 11th month (which begins on November 22 at the earliest).
const Sui& suiHolding(absl::CivilDay day) {
  auto year = static_cast<int>(day.year());
  if (day.month() >= 11 && year < kLastTableYear) {
    const auto& next = suiEndingIn(year + 1);
    if (day >= next.Months.front().FirstDay) {
      return next;
    }
  }
  return suiEndingIn(year);
}

LunarMonth monthOf(const Sui& sui, std::size_t j) {
  const auto& start = sui.Months[j];
  bool last = j + 1 == sui.Months.size();
  auto end = last ? sui.End : sui.Months[j + 1].FirstDay;
  return {.Year = start.Year,
          .Month = start.Month,
          .Leap = start.Leap,
          .FirstDay = start.FirstDay,
          .Days = static_cast<int>(end - start.FirstDay),
          .NewMoon = static_cast<std::int64_t>(std::llround(start.NewMoon)),
          .Disputed = monthStartInDoubt(start.NewMoon)};
}

bool supported(absl::CivilDay day) {
  return day >= firstSupportedDay() && day <= lastSupportedDay();
}

// The month of a day known to be supported.
LunarMonth supportedMonthOf(absl::CivilDay day) {
  const auto& sui = suiHolding(day);
  std::size_t j = sui.Months.size() - 1;
  while (sui.Months[j].FirstDay > day) {
    --j;
  }
  return monthOf(sui, j);
}

SolarTerm rounded(int index, double instant) {
  return {index, static_cast<std::int64_t>(std::llround(instant))};
}

}  // namespace

absl::CivilDay firstSupportedDay() { return absl::CivilDay(kFirstYear, 1, 1); }

absl::CivilDay lastSupportedDay() {
  // The eve of the first month of 2101.
  static const absl::CivilDay kLast = [] {
    for (const auto& month : suiEndingIn(kLastTableYear).Months) {
      if (month.Year == kLastTableYear) {
        return month.FirstDay - 1;
      }
    }
    return absl::CivilDay(kLastYear, 12, 31);
  }();
  return kLast;
}

boost::system::result<LunarMonth> lunarMonthOf(absl::CivilDay day) {
  if (!supported(day)) {
    return Errc::kCalendarOutOfRange;
  }
  return supportedMonthOf(day);
}

boost::system::result<LunarDate> lunarDateOf(absl::CivilDay day) {
  auto month = lunarMonthOf(day);
  if (!month) {
    return month.error();
  }
  return LunarDate{month->Year, month->Month, month->Leap,
                   static_cast<int>(day - month->FirstDay) + 1};
}

boost::system::result<std::vector<LunarMonth>> monthsOfYear(int year) {
  if (year < kFirstYear || year > kLastYear) {
    return Errc::kCalendarOutOfRange;
  }
  std::vector<LunarMonth> months;
  for (int end : {year, year + 1}) {
    const auto& sui = suiEndingIn(end);
    for (std::size_t j = 0; j < sui.Months.size(); ++j) {
      if (sui.Months[j].Year == year) {
        months.push_back(monthOf(sui, j));
      }
    }
  }
  return months;
}

boost::system::result<absl::CivilDay> gregorianOf(const LunarDate& date) {
  if (date.Month < 1 || date.Month > 12 || date.Day < 1 || date.Day > 30) {
    return Errc::kNonexistentDate;
  }
  // Lunar 1899 reaches into the days supported with its last month only.
  if (date.Year < kFirstYear - 1 || date.Year > kLastYear ||
      (date.Year == kFirstYear - 1 && date.Month < 11)) {
    return Errc::kCalendarOutOfRange;
  }
  // Months 11 and 12 (and a leap month after either) lie in the 岁 that ends a year later.
  const auto& sui = suiEndingIn(date.Month >= 11 ? date.Year + 1 : date.Year);
  for (std::size_t j = 0; j < sui.Months.size(); ++j) {
    const auto& start = sui.Months[j];
    if (start.Year != date.Year || start.Month != date.Month || start.Leap != date.Leap) {
      continue;
    }
    auto month = monthOf(sui, j);
    if (date.Day > month.Days) {
      return Errc::kNonexistentDate;
    }
    auto day = month.FirstDay + (date.Day - 1);
    if (!supported(day)) {
      return Errc::kCalendarOutOfRange;
    }
    return day;
  }
  return Errc::kMissingLeapMonth;
}

int solarTermLongitude(int index) { return (285 + 15 * index) % 360; }

boost::system::result<std::vector<SolarTerm>> solarTermsOf(int gregorianYear) {
  if (gregorianYear < kFirstYear || gregorianYear > kLastYear) {
    return Errc::kCalendarOutOfRange;
  }
  const auto& instants = termInstants(gregorianYear);
  std::vector<SolarTerm> terms;
  terms.reserve(instants.size());
  for (std::size_t i = 0; i < instants.size(); ++i) {
    terms.push_back(rounded(static_cast<int>(i), instants[i]));
  }
  return terms;
}

boost::system::result<std::optional<SolarTerm>> solarTermOn(absl::CivilDay day) {
  if (!supported(day)) {
    return Errc::kCalendarOutOfRange;
  }
  const auto& instants = termInstants(static_cast<int>(day.year()));
  const auto& days = termDays(static_cast<int>(day.year()));
  for (std::size_t i = 0; i < instants.size(); ++i) {
    if (days[i] == day) {
      return std::optional<SolarTerm>(rounded(static_cast<int>(i), instants[i]));
    }
  }
  return std::optional<SolarTerm>();
}

boost::system::result<SolarTerm> nextSolarTermAfter(absl::CivilDay day) {
  if (!supported(day)) {
    return Errc::kCalendarOutOfRange;
  }
  // 冬至 is on December 21 or 22: after it, the next is January's 小寒.
  for (auto year : {static_cast<int>(day.year()), static_cast<int>(day.year()) + 1}) {
    if (year > kLastTableYear) {
      break;
    }
    const auto& instants = termInstants(year);
    const auto& days = termDays(year);
    for (std::size_t i = 0; i < instants.size(); ++i) {
      if (days[i] > day) {
        return rounded(static_cast<int>(i), instants[i]);
      }
    }
  }
  return Errc::kCalendarOutOfRange;
}

}  // namespace quenlo::chinese
