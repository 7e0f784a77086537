// The one reader of a zone argument: every operation and the event stream name their zone
// through it.
#pragma once

#include <boost/system/result.hpp>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// The zone a caller's name denotes (a zone or link of the database, or a fixed offset "±HH:MM"),
// or nullptr.
[[nodiscard]] const zones::NamedZone* resolveZoneName(std::string_view name);

struct ZoneArgument {
  const zones::NamedZone* Zone = nullptr;  // the server's own when none was given
  std::string Name;                        // as the answer names it
  bool Given = false;                      // a non-empty name was given
};

// data[key]: absent or "" is the server's own zone (Given false); a name resolveZoneName takes is
// that zone, named as asked; anything else, text or not, is kUnknownTimeZone.
[[nodiscard]] boost::system::result<ZoneArgument> readZoneArgument(const json::Object& data,
                                                                   std::string_view key);

}  // namespace quenlo
