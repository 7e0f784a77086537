// What the zone list says of each name beside its offset: the zone a link stands for and the
// countries that use it, as the database itself says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlo::names {

struct ZoneFacts {
  std::string Canonical;                  // the zone itself, or the one a link stands for
  std::vector<std::string> CountryCodes;  // ISO 3166, from zone.tab: the name's, else its zone's
};

// For a name of the database ("US/Eastern": America/New_York, US).
[[nodiscard]] ZoneFacts zoneFacts(std::string_view name);

}  // namespace quenlo::names
