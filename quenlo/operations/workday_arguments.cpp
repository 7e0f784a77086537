#include "operations/workday_arguments.hpp"

#include <cmath>

#include "holidays/workday_steps.hpp"
#include "operations/instant_argument.hpp"
#include "timefmt/moment.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A JSON number that is a whole number within ±limit, or nullopt.
std::optional<std::int64_t> wholeNumber(const json::Value& value, std::int64_t limit,
                                        bool& outside) {
  outside = false;
  if (const auto* i = value.AsInt()) {
    outside = *i > limit || *i < -limit;
    return outside ? std::nullopt : std::optional<std::int64_t>(*i);
  }
  const auto* d = value.AsDouble();
  if (d == nullptr || !std::isfinite(*d) || std::trunc(*d) != *d) {
    return std::nullopt;
  }
  outside = std::fabs(*d) > static_cast<double>(limit);
  return outside ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(*d));
}

}  // namespace

boost::system::result<std::string> readCountry(const json::Object& data) {
  auto it = data.find("country");
  if (it == data.end()) {
    return std::string("CN");
  }
  const auto* text = it->second.AsString();
  if (text == nullptr) {
    return make_error_code(Errc::kInvalidOption);
  }
  if (text->empty()) {
    return std::string("CN");
  }
  if (text->size() != 2 || !isAsciiLetter((*text)[0]) || !isAsciiLetter((*text)[1])) {
    return make_error_code(Errc::kInvalidOption);
  }
  std::string country = *text;
  for (auto& c : country) {
    c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  }
  return country;
}

const zones::NamedZone& todaysZone(std::string_view country) {
  if (country == "CN") {
    if (const auto* shanghai = zones::findZone("Asia/Shanghai")) {
      return *shanghai;
    }
  }
  return zones::localZone();
}

boost::system::result<absl::CivilDay> readDate(const json::Object& data, std::string_view key,
                                               const zones::NamedZone& zone) {
  auto it = data.find(key);
  const auto* text = it == data.end() ? nullptr : it->second.AsString();
  if (text == nullptr) {
    return make_error_code(Errc::kInvalidTime);
  }
  auto time = readTimeText(*text);
  if (!time) {
    return make_error_code(Errc::kInvalidTime);
  }
  if (time->IsNow) {
    time = TimeText{};
    time->HasClock = false;
  }
  if (!time->HasDate) {
    time = dated(*time, zone, timefmt::Moment::Now().UnixSeconds());
  }
  if (time->Year < 1 || time->Year > 9999) {
    return make_error_code(Errc::kInvalidTime);
  }
  return absl::CivilDay(time->Year, time->Month, time->Day);
}

boost::system::result<std::int64_t> readWorkdaySteps(const json::Object& data) {
  auto it = data.find("days");
  if (it == data.end()) {
    return make_error_code(Errc::kInvalidDuration);
  }
  bool outside = false;
  auto days = wholeNumber(it->second, holidays::kMostWorkdaySteps, outside);
  if (outside) {
    return make_error_code(Errc::kInvalidTime);
  }
  if (!days) {
    return make_error_code(Errc::kInvalidDuration);
  }
  return *days;
}

boost::system::result<int> readYear(const json::Object& data) {
  auto it = data.find("year");
  if (it == data.end()) {
    return make_error_code(Errc::kInvalidTime);
  }
  bool outside = false;
  auto year = wholeNumber(it->second, 9999, outside);
  if (!year || *year < 1) {
    return make_error_code(Errc::kInvalidTime);
  }
  return static_cast<int>(*year);
}

}  // namespace quenlo
