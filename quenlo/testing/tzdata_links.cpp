#include "testing/tzdata_links.hpp"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace quenlo::testing {

std::string tzdataCanonical(std::string_view name) {
  static const auto kLinks = [] {
    std::map<std::string, std::string, std::less<>> links;
    std::ifstream source("/usr/share/zoneinfo/tzdata.zi");
    std::string line;
    while (std::getline(source, line)) {
      std::istringstream fields(line);
      std::string kind, target, link;
      fields >> kind >> target >> link;
      if (kind == "L") {
        links[link] = target;
      }
    }
    return links;
  }();
  auto it = kLinks.find(name);
  return it == kLinks.end() ? std::string(name) : it->second;
}

}  // namespace quenlo::testing
