// The working-day operations: whether a day is a working day, a date some working days away, and
// the working days between two dates; for China by the State Council's arrangements, elsewhere
// Monday to Friday.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// is_workday: data.date, data.country (CN when absent).
[[nodiscard]] OperationOutcome handleIsWorkdayRequest(const json::Value& data);
// add_workdays: data.date, data.days (negative goes back), data.country.
[[nodiscard]] OperationOutcome handleAddWorkdaysRequest(const json::Value& data);
// count_workdays: the working days in [data.start, data.end), data.country.
[[nodiscard]] OperationOutcome handleCountWorkdaysRequest(const json::Value& data);

[[nodiscard]] json::Value isWorkdaySchema();
[[nodiscard]] json::Value addWorkdaysSchema();
[[nodiscard]] json::Value countWorkdaysSchema();

}  // namespace quenlo
