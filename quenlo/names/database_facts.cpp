#include "names/database_facts.hpp"

#include <fstream>
#include <sstream>

namespace quenlo::names {
namespace {

constexpr const char* kZoneSource = "/usr/share/zoneinfo/tzdata.zi";
constexpr const char* kCountryTable = "/usr/share/zoneinfo/zone.tab";

DatabaseFacts readFacts() {
  DatabaseFacts facts;
  std::ifstream source(kZoneSource);
  std::string line;
  while (std::getline(source, line)) {
    std::istringstream fields(line);
    std::string kind, target, link;
    fields >> kind >> target >> link;
    if (kind == "L") {
      facts.LinkTargets.emplace(link, target);
    }
  }
  // Rows of "CC<TAB>coordinates<TAB>name[<TAB>comment]"; "#" starts a comment line.
  std::ifstream table(kCountryTable);
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string code, coordinates, name;
    fields >> code >> coordinates >> name;
    if (!name.empty()) {
      facts.CountriesOf[name].push_back(code);
      facts.NamesOf[code].push_back(name);
    }
  }
  return facts;
}

}  // namespace

std::string_view DatabaseFacts::Canonical(std::string_view name) const {
  auto it = LinkTargets.find(name);
  return it == LinkTargets.end() ? name : std::string_view(it->second);
}

const DatabaseFacts& databaseFacts() {
  static const DatabaseFacts kFacts = readFacts();
  return kFacts;
}

}  // namespace quenlo::names
