// The readers of the holiday and working-day operations' arguments: a date, a country, a count of
// working days, a year.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// data.country: absent or "" is China ("CN"); two ASCII letters (ISO 3166-1, either case) are that
// country, upper case; anything else, text or not, is kInvalidOption.
[[nodiscard]] boost::system::result<std::string> readCountry(const json::Object& data);

// The zone "today" is read in for a country: China's time (Asia/Shanghai) for CN, the server's
// own zone elsewhere.
[[nodiscard]] const zones::NamedZone& todaysZone(std::string_view country);

// data[key] as a date: one readTimeText reads, as written ("2027-02-14", "2027/2/14",
// "2027年2月14日"; a clock time or an offset after it is ignored), or today, tomorrow, yesterday
// (now, or a clock time alone, is today) in `zone`. kInvalidTime when absent or anything else.
[[nodiscard]] boost::system::result<absl::CivilDay> readDate(const json::Object& data,
                                                             std::string_view key,
                                                             const zones::NamedZone& zone);

// data.days: a whole number, negative allowed; kInvalidDuration when absent, not a number or not
// whole; kInvalidTime beyond ±holidays::kMostWorkdaySteps, which would leave the years 0001-9999.
[[nodiscard]] boost::system::result<std::int64_t> readWorkdaySteps(const json::Object& data);

// data.year: a whole number 1-9999; kInvalidTime otherwise.
[[nodiscard]] boost::system::result<int> readYear(const json::Object& data);

}  // namespace quenlo
