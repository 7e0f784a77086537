// Answers the holiday and working-day operations for the comparison with chinese-days and
// holiday-cn: a line on standard input, "is DATE", "add DATE DAYS", "count START END" or
// "year YEAR", and on standard output the operation's answer as one line of JSON, or "- " and
// the failure.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "json/writer.hpp"
#include "log/logger.hpp"
#include "operations/chinese_holidays.hpp"
#include "operations/workdays.hpp"

int main() {
  using quenlo::json::Object;
  using quenlo::json::Value;
  // The records would mix with the answers on standard output.
  int devNull = open("/dev/null", O_WRONLY);
  quenlo::log::Logger logger(devNull);
  quenlo::log::setDefaultLogger(&logger);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string kind, first, second;
    fields >> kind >> first >> second;
    quenlo::OperationOutcome outcome;
    if (kind == "is") {
      outcome = quenlo::handleIsWorkdayRequest(Value(Object{{"date", Value(first)}}));
    } else if (kind == "add") {
      outcome = quenlo::handleAddWorkdaysRequest(Value(Object{
          {"date", Value(first)}, {"days", Value(static_cast<std::int64_t>(std::stoll(second)))}}));
    } else if (kind == "count") {
      outcome = quenlo::handleCountWorkdaysRequest(
          Value(Object{{"start", Value(first)}, {"end", Value(second)}}));
    } else if (kind == "year") {
      outcome = quenlo::handleChineseHolidaysRequest(
          Value(Object{{"year", Value(static_cast<std::int64_t>(std::stoll(first)))}}));
    }
    auto text = outcome.Success ? quenlo::json::writeText(outcome.Result)
                                : boost::system::result<std::string>(std::string());
    if (!outcome.Success || !text) {
      std::cout << "- " << outcome.Message << '\n';
    } else {
      std::cout << *text << '\n';
    }
  }
  quenlo::log::setDefaultLogger(nullptr);
}
