#include "chinese_calendar/calendar_tables.hpp"

#include <cmath>
#include <mutex>

#include "chinese_calendar/astronomical_events.hpp"
#include "chinese_calendar/time_scales.hpp"

namespace quenlo::chinese {
namespace {

constexpr int kTableYears = kLastTableYear - kFirstTableYear + 1;
constexpr int kWinterSolstice = 23;
// Days are counted in UTC+8, the time of 120°E, which the calendar has been computed for since
// 1929. The Republic's calendars of 1912-1928 (中央观象台, Beijing) counted them in Beijing's local
// mean time, 116°25'E, and three months of those years began a day earlier for it (1914-11-17,
// 1916-02-03, 1920-11-10): those years keep the days they were promulgated with.
constexpr double kChinaOffsetSeconds = 8 * 3600;
constexpr double kBeijingMeanTimeSeconds = 7 * 3600 + 45 * 60 + 40;
constexpr double kBeijingMeanTimeFrom = -1830384000 - kBeijingMeanTimeSeconds;  // 1912-01-01
constexpr double kBeijingMeanTimeUntil = -1293840000 - kChinaOffsetSeconds;     // 1929-01-01
constexpr double kSecondsPerDay = 86400;
constexpr double kUnixEpochJulianDate = 2440587.5;
const absl::CivilDay kUnixEpochDay(1970, 1, 1);

double julianDateOf(absl::CivilDay day) {
  return kUnixEpochJulianDate + static_cast<double>(day - kUnixEpochDay);
}

std::array<double, 24> computeTerms(int year) {
  std::array<double, 24> instants{};
  // 小寒 falls on January 5 or 6; each term about 15.22 days after the last.
  double start = julianDateOf(absl::CivilDay(year, 1, 6));
  for (int i = 0; i < 24; ++i) {
    double degrees = std::fmod(285.0 + 15.0 * i, 360.0);
    instants[static_cast<std::size_t>(i)] =
        unixSecondsOf(solarLongitudeTime(degrees, start + 15.2184 * i));
  }
  return instants;
}

double newMoon(int lunation) { return unixSecondsOf(newMoonTime(meanNewMoon(lunation))); }

Sui computeSui(int year) {
  const auto& before = termInstants(year - 1);
  const auto& terms = termInstants(year);
  auto firstSolstice = chinaDayOf(before[kWinterSolstice]);
  auto lastSolstice = chinaDayOf(terms[kWinterSolstice]);

  // The lunation whose new moon begins the month holding the first winter solstice.
  int k = lunationBefore(julianEphemerisDate(before[kWinterSolstice]));
  double moon = newMoon(k);
  while (chinaDayOf(moon) > firstSolstice) {
    moon = newMoon(--k);
  }
  for (double next = newMoon(k + 1); chinaDayOf(next) <= firstSolstice; next = newMoon(k + 1)) {
    moon = next;
    ++k;
  }
  std::vector<double> moons{moon};
  while (true) {
    double next = newMoon(++k);
    moons.push_back(next);
    if (chinaDayOf(next) > lastSolstice) {
      break;
    }
  }
  // moons: the first 11th month, the months after it, the next 11th month, and the one after.
  Sui sui;
  std::size_t count = moons.size() - 2;
  sui.End = chinaDayOf(moons[count]);
  sui.EndNewMoon = moons[count];

  // With 13 months, the first after the 11th without a major term (中气: the terms at multiples
  // of 30°, the odd indices) is the leap month.
  std::size_t leap = count;
  if (count == 13) {
    for (std::size_t j = 1; j < count && leap == count; ++j) {
      auto first = chinaDayOf(moons[j]);
      auto next = chinaDayOf(moons[j + 1]);
      bool major = false;
      for (std::size_t i = 1; i < 24; i += 2) {
        auto day = chinaDayOf(terms[i]);
        major = major || (first <= day && day < next);
      }
      if (!major) {
        leap = j;
      }
    }
  }
  int number = 10;
  int lunarYear = year - 1;
  for (std::size_t j = 0; j < count; ++j) {
    bool isLeap = j == leap;
    if (!isLeap) {
      number = number % 12 + 1;
      if (number == 1) {
        lunarYear = year;
      }
    }
    sui.Months.push_back({chinaDayOf(moons[j]), lunarYear, number, isLeap, moons[j]});
  }
  return sui;
}

}  // namespace

double chinaOffsetAt(double unixSeconds) {
  bool beijing = unixSeconds >= kBeijingMeanTimeFrom && unixSeconds < kBeijingMeanTimeUntil;
  return beijing ? kBeijingMeanTimeSeconds : kChinaOffsetSeconds;
}

absl::CivilDay chinaDayOf(double unixSeconds) {
  return kUnixEpochDay + static_cast<absl::civil_diff_t>(std::floor(
                             (unixSeconds + chinaOffsetAt(unixSeconds)) / kSecondsPerDay));
}

namespace {

struct TermTable {
  std::array<double, 24> Instants{};
  std::array<absl::CivilDay, 24> Days{};
};

const TermTable& termTable(int year) {
  static std::array<std::once_flag, kTableYears> done;
  static std::array<TermTable, kTableYears> tables;
  auto i = static_cast<std::size_t>(year - kFirstTableYear);
  std::call_once(done.at(i), [&] {
    tables.at(i).Instants = computeTerms(year);
    for (std::size_t j = 0; j < 24; ++j) {
      tables.at(i).Days.at(j) = chinaDayOf(tables.at(i).Instants.at(j));
    }
  });
  return tables.at(i);
}

}  // namespace

const std::array<double, 24>& termInstants(int year) { return termTable(year).Instants; }

const std::array<absl::CivilDay, 24>& termDays(int year) { return termTable(year).Days; }

const Sui& suiEndingIn(int year) {
  static std::array<std::once_flag, kTableYears> done;
  static std::array<Sui, kTableYears> suis;
  auto i = static_cast<std::size_t>(year - kFirstTableYear);
  std::call_once(done.at(i), [&] { suis.at(i) = computeSui(year); });
  return suis.at(i);
}

}  // namespace quenlo::chinese
