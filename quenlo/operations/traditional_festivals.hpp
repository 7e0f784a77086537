// The traditional festivals of the Chinese calendar that are not days off: 元宵, 七夕, 重阳, 腊八,
// and 除夕 where the year's arrangement does not give it off.
#pragma once

#include "holidays/holiday_calendar.hpp"
#include "json/value.hpp"

namespace quenlo {

// Those falling in the Gregorian year `year`, in order, each with its lunar date and whether it is
// a day off (null when the year's arrangement is unknown); 除夕 only when it is not off. Empty
// outside the years the Chinese calendar is computed for (1900-2100).
[[nodiscard]] json::Array traditionalFestivals(int year, const holidays::HolidayCalendar& calendar);

[[nodiscard]] json::Value traditionalFestivalSchema();

}  // namespace quenlo
