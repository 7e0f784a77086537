// What the system's zone database says of its names beyond the names themselves: which zone a
// link stands for, and which countries a name belongs to.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::names {

struct DatabaseFacts {
  // Every link of the database and the zone it stands for ("Asia/Calcutta" → "Asia/Kolkata").
  std::map<std::string, std::string, std::less<>> LinkTargets;
  // zone.tab's rows: a country's zones by the names the database gives them there
  // ("Europe/Busingen" for DE though it is a link to Europe/Zurich).
  std::map<std::string, std::vector<std::string>, std::less<>> CountriesOf;  // name → codes
  std::map<std::string, std::vector<std::string>, std::less<>> NamesOf;      // code → names

  // The zone `name` stands for: itself unless it is a link.
  [[nodiscard]] std::string_view Canonical(std::string_view name) const;
};

// Read once from tzdata.zi and zone.tab beside it, the files the zone database is read from.
[[nodiscard]] const DatabaseFacts& databaseFacts();

}  // namespace quenlo::names
