// The convert_time operation: a time in one named zone, as the same instant in another.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// convert_time: data.time, local to data.source_timezone unless it carries its own offset, as
// seen in data.source_timezone and data.target_timezone, with the difference of their offsets.
// Times are of the years 0001 to 9999, read and answered in either zone.
[[nodiscard]] OperationOutcome handleConvertTimeRequest(const json::Value& data);

// A time as convert_time reads it: "HH:MM[:SS]", "YYYY-MM-DD HH:MM[:SS]" (or with "T"), or an
// RFC 3339 timestamp with "Z" or an offset. Fields are checked against the calendar.
struct TimeText {
  bool HasDate = false;
  std::int64_t Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  std::optional<std::int64_t> OffsetSeconds;  // only with a date
};
[[nodiscard]] std::optional<TimeText> readTimeText(std::string_view text);

}  // namespace quenlo
