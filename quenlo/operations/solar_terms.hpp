// The solar terms operation: the 24 terms of a Gregorian year.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// solar_terms: the 24 solar terms (节气) that begin in the Gregorian year data.year (1900-2100),
// in order, each with its names, the Sun's longitude, the instant in data.timezone (Asia/Shanghai
// when absent) and the date there.
[[nodiscard]] OperationOutcome handleSolarTermsRequest(const json::Value& data);

// The JSON Schema of the answer.
[[nodiscard]] json::Value solarTermsSchema();

}  // namespace quenlo
