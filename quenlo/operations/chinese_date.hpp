// The Chinese calendar operation: one day in both calendars.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// chinese_date: the day data.date names (a date), or the date of data.time in data.timezone
// (the server's own zone when absent; now when neither is given), or the day of the lunar date
// data.lunar {year, month, day, leap_month}; when several are given they must name one day. The
// answer: that day's Gregorian date and weekday, its lunar date with its names and month code,
// the stems and branches of its year, month and day, the zodiac, the solar term that begins on
// it and the next, and its festivals.
[[nodiscard]] OperationOutcome handleChineseDateRequest(const json::Value& data);

// The JSON Schema of data.lunar.
[[nodiscard]] json::Value lunarDateArgumentSchema();

// The JSON Schema of the answer.
[[nodiscard]] json::Value chineseDateSchema();

}  // namespace quenlo
