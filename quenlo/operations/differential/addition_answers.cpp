// Adds durations for the comparison with Temporal: "ZONE START DURATION OVERFLOW" a line on
// standard input (START in Unix seconds), and on standard output "INTERMEDIATE RESULT" (Unix
// seconds) followed by the zone's offsets in seconds at START, INTERMEDIATE and RESULT, then a
// day before and after each of them, then for each of the three the first change of offset after
// two days before it ("-" for none); or, when the duration is unreadable or the addition fails,
// "-", the offsets a day before START, at it and a day after, that change for START, and the
// failure. The offsets and changes are the system's database's, for the comparison to set aside
// what Node's data says otherwise.
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "operations/duration.hpp"
#include "operations/time_arithmetic.hpp"
#include "zones/zone_database.hpp"

int main() {
  constexpr std::int64_t kDay = 86400;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string name, durationText, overflow;
    std::int64_t start = 0;
    fields >> name >> start >> durationText >> overflow;
    const auto* zone = quenlo::zones::findZone(name);
    if (zone == nullptr) {
      std::cout << "- unknown\n";
      continue;
    }
    auto offset = [&](std::int64_t t) { return zone->At(t).OffsetSeconds; };
    auto change = [&](std::int64_t t) {
      auto next = zone->NextTransition(t - 2 * kDay);
      return next ? std::to_string(next->At) : std::string("-");
    };
    auto refuse = [&](std::string_view why) {
      std::cout << "- " << offset(start - kDay) << ' ' << offset(start) << ' '
                << offset(start + kDay) << ' ' << change(start) << ' ' << why << '\n';
    };
    auto duration = quenlo::readDuration(durationText);
    if (!duration) {
      refuse("unreadable");
      continue;
    }
    auto added = quenlo::addDuration(
        *zone, start, *duration,
        overflow == "reject" ? quenlo::Overflow::kReject : quenlo::Overflow::kConstrain);
    if (!added) {
      refuse(added.error().message());
      continue;
    }
    std::cout << added->Intermediate << ' ' << added->Result << ' ' << offset(start) << ' '
              << offset(added->Intermediate) << ' ' << offset(added->Result);
    for (auto t : {start, added->Intermediate, added->Result}) {
      std::cout << ' ' << offset(t - kDay) << ' ' << offset(t + kDay);
    }
    for (auto t : {start, added->Intermediate, added->Result}) {
      std::cout << ' ' << change(t);
    }
    std::cout << '\n';
  }
  return 0;
}
