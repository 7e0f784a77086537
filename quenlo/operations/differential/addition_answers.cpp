// Adds durations for the comparison with Temporal: "ZONE START DURATION OVERFLOW" a line on
// standard input (START in Unix seconds), and on standard output "INTERMEDIATE RESULT" (Unix
// seconds) followed by the zone's offset in seconds at START, INTERMEDIATE and RESULT, or "-"
// and the failure when the addition fails.
#include <iostream>
#include <sstream>
#include <string>

#include "operations/duration.hpp"
#include "operations/time_arithmetic.hpp"
#include "zones/zone_database.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string name, durationText, overflow;
    std::int64_t start = 0;
    fields >> name >> start >> durationText >> overflow;
    const auto* zone = quenlo::zones::findZone(name);
    auto duration = quenlo::readDuration(durationText);
    if (zone == nullptr || !duration) {
      std::cout << "- unreadable\n";
      continue;
    }
    auto added = quenlo::addDuration(
        *zone, start, *duration,
        overflow == "reject" ? quenlo::Overflow::kReject : quenlo::Overflow::kConstrain);
    if (!added) {
      std::cout << "- " << added.error().message() << '\n';
      continue;
    }
    std::cout << added->Intermediate << ' ' << added->Result << ' ' << zone->At(start).OffsetSeconds
              << ' ' << zone->At(added->Intermediate).OffsetSeconds << ' '
              << zone->At(added->Result).OffsetSeconds << '\n';
  }
  return 0;
}
