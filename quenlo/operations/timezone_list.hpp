// The list of zones: every zone name the zone arguments take, with what each says now.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// list_timezones: the database's zone names that every zone argument takes, in code point order,
// with what each says now, the zone each is or links to and its countries; data.query, when
// given, lists first the zones it names as a country, a city, an abbreviation, a Windows or a
// localized name (zones before links, each with what it matched), then the names that hold it,
// case ignored and "_" read as a blank.
[[nodiscard]] OperationOutcome handleListTimezonesRequest(const json::Value& data);

// json Schema of the answer.
[[nodiscard]] json::Value timezoneListSchema();

}  // namespace quenlo
