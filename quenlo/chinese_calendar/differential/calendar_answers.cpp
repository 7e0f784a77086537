// What the differential tests compare, one line each:
//   calendar_answers days FIRST LAST  "YYYY-MM-DD YEAR MONTH LEAP DAY Y_GZ M_GZ D_GZ" for every
//                                     day FIRST..LAST, with the stems and branches of its year,
//                                     month and day
//   calendar_answers terms             "YEAR INDEX UNIX DELTA_T" for every term 1900-2100
//   calendar_answers months            "FIRST_DAY NEW_MOON DISPUTED" for every month start
// (UNIX and NEW_MOON unrounded Unix seconds, DELTA_T the seconds TT - UT used there).
#include <absl/time/civil_time.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "chinese_calendar/calendar_names.hpp"
#include "chinese_calendar/calendar_tables.hpp"
#include "chinese_calendar/chinese_calendar.hpp"
#include "chinese_calendar/month_start_doubt.hpp"
#include "chinese_calendar/time_scales.hpp"

namespace {

using quenlo::chinese::dayStemBranch;
using quenlo::chinese::deltaTSeconds;
using quenlo::chinese::stemBranchName;
using quenlo::chinese::yearStemBranch;

bool parseDay(const char* text, absl::CivilDay& day) { return absl::ParseCivilTime(text, &day); }

double decimalYear(double unixSeconds) { return 1970.0 + unixSeconds / (86400.0 * 365.2425); }

int printDays(absl::CivilDay first, absl::CivilDay last) {
  std::string out;
  for (auto day = first; day <= last; ++day) {
    auto date = quenlo::chinese::lunarDateOf(day);
    if (!date) {
      std::cerr << "no lunar date for " << day << ": " << date.error().message() << "\n";
      return 1;
    }
    auto month = quenlo::chinese::monthStemBranch(day);
    if (!month) {
      std::cerr << "no month stem and branch for " << day << "\n";
      return 1;
    }
    char line[128];
    std::snprintf(line, sizeof line, "%04d-%02d-%02d %d %d %d %d %s %s %s\n",
                  static_cast<int>(day.year()), day.month(), day.day(), date->Year, date->Month,
                  date->Leap ? 1 : 0, date->Day,
                  std::string(stemBranchName(yearStemBranch(date->Year))).c_str(),
                  std::string(stemBranchName(*month)).c_str(),
                  std::string(stemBranchName(dayStemBranch(day))).c_str());
    out += line;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int printTerms() {
  for (int year = 1900; year <= 2100; ++year) {
    const auto& instants = quenlo::chinese::termInstants(year);
    for (std::size_t i = 0; i < instants.size(); ++i) {
      std::printf("%d %zu %.3f %.3f\n", year, i, instants[i],
                  deltaTSeconds(decimalYear(instants[i])));
    }
  }
  return 0;
}

int printMonths() {
  for (int year = quenlo::chinese::kFirstTableYear + 1; year <= quenlo::chinese::kLastTableYear;
       ++year) {
    for (const auto& month : quenlo::chinese::suiEndingIn(year).Months) {
      std::printf("%04d-%02d-%02d %.3f %d\n", static_cast<int>(month.FirstDay.year()),
                  month.FirstDay.month(), month.FirstDay.day(), month.NewMoon,
                  quenlo::chinese::monthStartInDoubt(month.NewMoon) ? 1 : 0);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  absl::CivilDay first;
  absl::CivilDay last;
  if (mode == "days" && argc == 4 && parseDay(argv[2], first) && parseDay(argv[3], last)) {
    return printDays(first, last);
  }
  if (mode == "terms") {
    return printTerms();
  }
  if (mode == "months") {
    return printMonths();
  }
  std::cerr << "usage: calendar_answers days FIRST LAST | terms | months\n";
  return 2;
}
