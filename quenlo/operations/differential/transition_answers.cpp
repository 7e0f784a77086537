// Answers zones' changes of offset for the comparison with Python's zoneinfo: "ZONE INSTANT" a
// line on standard input (Unix seconds), and "NEXT PREVIOUS" a line on standard output: the
// first instant of each change, or "-" where there is none.
#include <iostream>
#include <sstream>
#include <string>

#include "zones/zone_database.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string name;
    std::int64_t instant = 0;
    fields >> name >> instant;
    const auto* zone = quenlo::zones::findZone(name);
    if (zone == nullptr) {
      std::cout << "unknown\n";
      continue;
    }
    auto next = zone->NextTransition(instant);
    auto previous = zone->PreviousTransition(instant);
    std::cout << (next ? std::to_string(next->At) : "-") << ' '
              << (previous ? std::to_string(previous->At) : "-") << '\n';
  }
  return 0;
}
