// The one reader of a zone argument: every operation and the event stream name their zone
// through it.
#pragma once

#include <boost/system/result.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "names/zone_resolver.hpp"
#include "operations/operation_outcome.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// The zone a caller's name denotes now, as names::resolveZone finds it (a database name in any
// case, a written offset, a Windows, localized, country, city or abbreviation name), or nullptr.
[[nodiscard]] const zones::NamedZone* resolveZoneName(std::string_view name);

// How a name that was neither a database name in its own spelling nor "±HH:MM" was read.
struct ResolvedFrom {
  std::string Input;  // as the caller wrote it
  names::Found By = names::Found::kDatabase;
  std::string Match;  // what it matched: "Beijing, CN"
};

struct ZoneArgument {
  const zones::NamedZone* Zone = nullptr;  // the server's own when none was given
  std::string Name;                        // as the answer names it
  bool Given = false;                      // a non-empty name was given
  std::optional<ResolvedFrom> From;        // set when answers must say how the name was read
};

// data[key]: absent or "" is the server's own zone (Given false); a name resolveZoneName takes is
// that zone, named as answers name it (a database name or "±HH:MM"); a name of zones of
// different offsets now is kAmbiguousTimeZone, with the zones in `ambiguous` when given;
// anything else, text or not, is kUnknownTimeZone.
[[nodiscard]] boost::system::result<ZoneArgument> readZoneArgument(
    const json::Object& data, std::string_view key, names::Candidates* ambiguous = nullptr);

// The hint for a zone argument that failed: an ambiguous name's candidates, or the names the
// resolver knows nearest to the text given.
[[nodiscard]] FailureHint zoneHint(const json::Object& data, std::string_view key,
                                   const names::Candidates& ambiguous);

// {"input", "by", "match"}: how an answer's zone was found, beside the zone it names.
[[nodiscard]] json::Value resolvedFromAnswer(const ResolvedFrom& from);
// answer["resolved_from"] when the zone's name was read by more than its spelling.
void addResolvedFrom(json::Object& answer, const ZoneArgument& zone);
// The JSON Schema of resolved_from.
[[nodiscard]] json::Value resolvedFromSchema();

}  // namespace quenlo
