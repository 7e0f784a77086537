// The holiday operation: a year's public holidays in China, as the State Council announced them,
// and the traditional festivals that are not days off.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// chinese_holidays: data.year.
[[nodiscard]] OperationOutcome handleChineseHolidaysRequest(const json::Value& data);

[[nodiscard]] json::Value chineseHolidaysSchema();

}  // namespace quenlo
