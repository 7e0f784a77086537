#include "operations/solar_terms.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "chinese_calendar/calendar_names.hpp"
#include "chinese_calendar/chinese_calendar.hpp"
#include "log/logger.hpp"
#include "operations/data_member.hpp"
#include "operations/json_schema.hpp"
#include "operations/recent_answers.hpp"
#include "operations/zone_argument.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kSolarTermsSucceeded = "节气查询成功";
constexpr std::string_view kSolarTermsFailedPrefix = "节气查询失败: ";
constexpr std::string_view kDefaultZone = "Asia/Shanghai";

// data.year: a whole number (within ±2^53; the calendar refuses the years it lacks).
boost::system::result<int> readYear(const json::Object& data) {
  auto it = data.find("year");
  if (it == data.end()) {
    return Errc::kInvalidTime;
  }
  double year = 0;
  if (const auto* i = it->second.AsInt()) {
    year = static_cast<double>(*i);
  } else if (const auto* d = it->second.AsDouble()) {
    year = *d;
  } else {
    return Errc::kInvalidTime;
  }
  if (!std::isfinite(year) || std::trunc(year) != year) {
    return Errc::kInvalidTime;
  }
  if (std::fabs(year) > 1e6) {
    return Errc::kCalendarOutOfRange;
  }
  return static_cast<int>(year);
}

std::string yearText(const json::Object& data) {
  auto it = data.find("year");
  if (it == data.end()) {
    return "";
  }
  if (const auto* d = it->second.AsDouble(); d != nullptr && std::isfinite(*d)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", *d);
    return text;
  }
  return std::string(textArgument(data, "year"));
}

std::string localDate(const zones::NamedZone& zone, std::int64_t instant) {
  auto tm = zone.Calendar(instant);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// What a term list is kept by: the year, and the zone with the name the answer gives it.
struct TermsKey {
  int Year = 0;
  const zones::NamedZone* Zone = nullptr;
  std::string Name;

  friend bool operator==(const TermsKey&, const TermsKey&) = default;
};

// {year, timezone, terms}: the 24 terms with their instants and dates in the zone.
json::Value termsAnswer(int year, const std::vector<chinese::SolarTerm>& terms,
                        const ZoneArgument& zone) {
  json::Array list;
  list.reserve(terms.size());
  for (const auto& term : terms) {
    list.emplace_back(json::Object{
        {"name", std::string(chinese::solarTermName(term.Index))},
        {"english_name", std::string(chinese::solarTermEnglishName(term.Index))},
        {"longitude", std::int64_t{chinese::solarTermLongitude(term.Index)}},
        {"datetime",
         timefmt::defaultRendering(timefmt::Moment{.Seconds = term.Instant, .Zone = zone.Zone})},
        {"timestamp", term.Instant},
        {"date", localDate(*zone.Zone, term.Instant)},
    });
  }
  return json::Object{
      {"year", std::int64_t{year}}, {"timezone", zone.Name}, {"terms", std::move(list)}};
}

// The answer for the year in the zone: it depends on them alone, so a thread keeps its last few.
boost::system::result<const json::Value*> keptAnswer(int year, const ZoneArgument& zone) {
  thread_local RecentAnswers<TermsKey, 8> recent;
  TermsKey key{year, zone.Zone, zone.Name};
  if (const auto* kept = recent.Find(key)) {
    return kept;
  }
  auto terms = chinese::solarTermsOf(year);
  if (!terms) {
    return terms.error();
  }
  return &recent.Keep(std::move(key), termsAnswer(year, *terms, zone));
}

}  // namespace

OperationOutcome handleSolarTermsRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理节气查询请求", {log::text("year", yearText(*object)),
                                   log::text("timezone", textArgument(*object, "timezone"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint = {}) {
    return failedOutcome("节气查询失败", kSolarTermsFailedPrefix, ec, std::move(hint));
  };
  ZoneArgument zone;
  if (!object->contains("timezone")) {
    zone.Zone = zones::findZone(kDefaultZone);
    zone.Name = std::string(kDefaultZone);
  } else {
    names::Candidates ambiguous;
    auto given = readZoneArgument(*object, "timezone", &ambiguous);
    if (!given) {
      return fail(given.error(), zoneHint(*object, "timezone", ambiguous));
    }
    zone = std::move(*given);
  }
  auto year = readYear(*object);
  if (!year) {
    return fail(year.error(), argumentHint("year"));
  }
  auto answer = keptAnswer(*year, zone);
  if (!answer) {
    return fail(answer.error(), argumentHint("year"));
  }
  logger.Info("节气查询请求处理完成",
              {log::text("year", std::to_string(*year)), log::text("timezone", zone.Name)});
  return {**answer, std::string(kSolarTermsSucceeded), true};
}

json::Value solarTermsSchema() {
  auto term = objectSchema(
      {{"name", typeSchema("string", "the term's name: 小寒, 立春, 清明, 冬至 …")},
       {"english_name", typeSchema("string",
                                   "its English name: Minor Cold, Beginning of "
                                   "Spring, Pure Brightness, Winter Solstice …")},
       {"longitude", typeSchema("integer",
                                "the Sun's apparent ecliptic longitude at the term, "
                                "in degrees: 315 for 立春, 0 for 春分, 270 for 冬至")},
       {"datetime", typeSchema("string",
                               "the instant the term begins, to the second, RFC 3339 "
                               "in the zone: 2027-02-04T09:46:10+08:00")},
       {"timestamp", typeSchema("integer", "the same instant in Unix seconds")},
       {"date", typeSchema("string", "the date the term begins on in the zone, YYYY-MM-DD")}},
      {"name", "english_name", "longitude", "datetime", "timestamp", "date"});
  return objectSchema(
      {{"year", typeSchema("integer", "the Gregorian year asked about")},
       {"timezone", typeSchema("string",
                               "the zone the instants and dates are told in: "
                               "Asia/Shanghai unless the request names one")},
       {"terms", described(json::Object{{"type", "array"}, {"items", term}},
                           "the 24 terms that begin in the year, in order: 小寒 and 大寒 in "
                           "January, 立春 in February … 冬至 in December")}},
      {"year", "timezone", "terms"});
}

}  // namespace quenlo
