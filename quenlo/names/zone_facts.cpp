#include "names/zone_facts.hpp"

#include "names/database_facts.hpp"

namespace quenlo::names {

ZoneFacts zoneFacts(std::string_view name) {
  const auto& facts = databaseFacts();
  ZoneFacts out{std::string(facts.Canonical(name)), {}};
  // A link that zone.tab leaves out (US/Eastern) is used where its zone is.
  for (auto listed : {name, std::string_view(out.Canonical)}) {
    auto it = facts.CountriesOf.find(listed);
    if (it != facts.CountriesOf.end()) {
      out.CountryCodes = it->second;
      break;
    }
  }
  return out;
}

}  // namespace quenlo::names
