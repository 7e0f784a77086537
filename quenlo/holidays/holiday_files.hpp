// Reading the holiday files our script writes (scripts/holidays.py): one file a year, <year>.json.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "holidays/holiday_calendar.hpp"

namespace quenlo::holidays {

struct HolidayFolder {
  HolidayCalendar Calendar;
  std::size_t Files = 0;              // the year files read
  std::vector<std::string> Problems;  // a file left out, and why
};

// The year files of `folder` ("2027.json": four digits, nothing else is read); a file that is
// larger than 1 MiB, not of our layout or of a year other than its name is left out, with a
// problem. A folder that does not exist gives an empty calendar and a problem.
[[nodiscard]] HolidayFolder readHolidayFolder(const std::filesystem::path& folder);

// One file's text, as readHolidayFolder reads it; false, with `problem` set, for text not of our
// layout.
[[nodiscard]] bool readHolidayYear(std::string_view text, HolidayYear& year, std::string& problem);

}  // namespace quenlo::holidays
