// Counts differences for the comparison with Temporal: "ZONE START END LARGEST SMALLEST MODE" a
// line on standard input (Unix seconds; SMALLEST "-" for no rounding), and on standard output the
// duration in Temporal's form or "-" for a failure, then the same without SMALLEST (unrounded,
// or "-"), then the zone's offsets in seconds at START and END and a day either side of each,
// then for START and END the first change of offset after two days before it ("-" for none), by
// the system's database.
#include <fcntl.h>

#include <iostream>
#include <sstream>
#include <string>

#include "json/value.hpp"
#include "log/logger.hpp"
#include "operations/duration.hpp"
#include "operations/time_difference.hpp"
#include "timefmt/time_format.hpp"
#include "zones/zone_database.hpp"

int main() {
  static quenlo::log::Logger quiet(open("/dev/null", O_WRONLY));
  quenlo::log::setDefaultLogger(&quiet);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string name, largest, smallest, mode;
    std::int64_t start = 0;
    std::int64_t end = 0;
    fields >> name >> start >> end >> largest >> smallest >> mode;
    const auto* zone = quenlo::zones::findZone(name);
    if (zone == nullptr) {
      std::cout << "- unknown\n";
      continue;
    }
    // Through the operation itself, so that its option reading is compared too.
    // As UTC timestamps, which name the instants exactly whatever the zone's offset.
    const auto* utc = quenlo::zones::findZone("UTC");
    auto at = [&](std::int64_t t) {
      return quenlo::timefmt::defaultRendering(quenlo::timefmt::Moment{.Seconds = t, .Zone = utc});
    };
    quenlo::json::Object data{{"timezone", name},
                              {"start", at(start)},
                              {"end", at(end)},
                              {"largest_unit", largest},
                              {"rounding_mode", mode}};
    auto answer = [&](const quenlo::json::Object& request) {
      auto outcome = quenlo::handleTimeDifferenceRequest(quenlo::json::Value(request));
      return outcome.Success ? *outcome.Result.AsObject()->at("duration").AsString()
                             : std::string("-");
    };
    auto unrounded = answer(data);
    if (smallest != "-") {
      data.emplace("smallest_unit", smallest);
    }
    std::cout << answer(data) << ' ' << unrounded;
    for (auto t : {start - 86400, start, start + 86400, end - 86400, end, end + 86400}) {
      std::cout << ' ' << zone->At(t).OffsetSeconds;
    }
    for (auto t : {start, end}) {
      auto next = zone->NextTransition(t - std::int64_t{2} * 86400);
      std::cout << ' ' << (next ? std::to_string(next->At) : std::string("-"));
    }
    std::cout << '\n';
  }
  return 0;
}
