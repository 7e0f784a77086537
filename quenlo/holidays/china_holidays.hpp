// The server's one calendar of China's holidays, read once from the installed files or, in a
// build tree, from the sources.
#pragma once

#include <filesystem>
#include <vector>

#include "holidays/holiday_calendar.hpp"

namespace quenlo::holidays {

// The folders looked in, in order: the installed data (<datadir>/quenlo/holidays/cn under the
// prefix the build was configured with: /usr/share/quenlo/holidays/cn for the package), then the
// source tree's quenlo/holidays/data/cn, both fixed when the program is built; the first that
// exists is read. Nothing a request says reaches a path.
[[nodiscard]] std::vector<std::filesystem::path> holidayFolders();

// The calendar, read on first use and kept (a call at start-up reads it then); its folder and
// any file left out are logged then. Empty when no folder exists: every year is then unknown.
[[nodiscard]] const HolidayCalendar& chinaHolidays();

}  // namespace quenlo::holidays
