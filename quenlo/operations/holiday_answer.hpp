// The parts of the holiday and working-day answers that tell of China's arrangements.
#pragma once

#include <string>
#include <string_view>

#include "holidays/holiday_calendar.hpp"
#include "json/value.hpp"

namespace quenlo {

inline constexpr std::string_view kArrangementUnknownNote =
    "国务院尚未公布该年的节假日安排（通常在前一年的11月公布）";

// "statutory", "weekend" or "swapped".
[[nodiscard]] std::string_view dayKindName(holidays::DayKind kind);

// A holiday as the answers show it: its name, days off and their kinds, statutory days, make-up
// working days and notices.
[[nodiscard]] json::Value holidayAnswer(const holidays::Holiday& holiday);

// answer["holiday_data_through"]: the last year with an arrangement, null when none is known.
void addHolidayDataThrough(json::Object& answer, const holidays::HolidayCalendar& calendar);

// A number of the data as the records show it: "3", "-2.5", "" for anything else.
[[nodiscard]] std::string numberText(const json::Value& value);

[[nodiscard]] json::Value dayKindSchema();
[[nodiscard]] json::Value holidaySchema();
[[nodiscard]] json::Value arrangementKnownSchema();
[[nodiscard]] json::Value holidayDataThroughSchema();

}  // namespace quenlo
