// Answers convert_time for the zoneinfo comparison: one request a line on standard input,
// "source<TAB>time<TAB>target", one outcome a line on standard output, as JSON:
// {"message":…,"result":…,"success":…}.
#include <fcntl.h>

#include <iostream>
#include <string>

#include "json/value.hpp"
#include "json/writer.hpp"
#include "log/logger.hpp"
#include "operations/time_conversion.hpp"

int main() {
  using quenlo::json::Object;
  using quenlo::json::Value;
  static quenlo::log::Logger quiet(open("/dev/null", O_WRONLY));
  quenlo::log::setDefaultLogger(&quiet);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    auto tab = line.find('\t');
    auto second = line.find('\t', tab + 1);
    if (tab == std::string::npos || second == std::string::npos) {
      return 2;
    }
    auto outcome = quenlo::handleConvertTimeRequest(Value(Object{
        {"source_timezone", Value(line.substr(0, tab))},
        {"time", Value(line.substr(tab + 1, second - tab - 1))},
        {"target_timezone", Value(line.substr(second + 1))},
    }));
    out.clear();
    if (!quenlo::json::appendValue(out, Object{{"message", Value(outcome.Message)},
                                               {"result", std::move(outcome.Result)},
                                               {"success", Value(outcome.Success)}})) {
      return 1;
    }
    std::cout << out << '\n';
  }
  return 0;
}
