#include "operations/workdays.hpp"

#include <algorithm>
#include <string>

#include "holidays/china_holidays.hpp"
#include "holidays/workday_steps.hpp"
#include "log/logger.hpp"
#include "operations/calendar_date.hpp"
#include "operations/data_member.hpp"
#include "operations/holiday_answer.hpp"
#include "operations/json_schema.hpp"
#include "operations/workday_arguments.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kQueryFailedPrefix = "工作日查询失败: ";
constexpr std::string_view kCountingFailedPrefix = "工作日计算失败: ";

OperationOutcome queryFailed(const boost::system::error_code& ec, std::string_view argument) {
  return failedOutcome("工作日查询失败", kQueryFailedPrefix, ec, argumentHint(argument));
}
OperationOutcome countingFailed(const boost::system::error_code& ec,
                                std::optional<std::string_view> argument = std::nullopt) {
  return failedOutcome("工作日计算失败", kCountingFailedPrefix, ec,
                       argument ? std::optional(argumentHint(*argument)) : std::nullopt);
}

// The calendar a country's working days are counted by: China's arrangements, or none.
const holidays::HolidayCalendar& calendarOf(std::string_view country) {
  static const holidays::HolidayCalendar kNone;
  return country == "CN" ? holidays::chinaHolidays() : kNone;
}

// What every answer says of the arrangements it used: whether each year of `first`..`last` had
// one (never a guess where not: weekends only), the last year known, and a note when not known.
void addArrangement(json::Object& answer, std::string_view country, std::int64_t first,
                    std::int64_t last) {
  if (country != "CN") {
    answer.emplace("arrangement_known", false);
    answer.emplace("note", "不掌握" + std::string(country) +
                               "的节假日：只按周一至周五为工作日、周六周日休息计算 (no holidays "
                               "known for " +
                               std::string(country) + ": Monday to Friday are working days)");
    return;
  }
  const auto& calendar = holidays::chinaHolidays();
  bool known = calendar.KnowsAll(first, last);
  answer.emplace("arrangement_known", known);
  addHolidayDataThrough(answer, calendar);
  if (!known) {
    answer.emplace("note", std::string(kArrangementUnknownNote) +
                               "；这些年份只按周末计算，未计节假日与调休 (no arrangement announced "
                               "for some of these years: weekends only, no holidays assumed)");
  }
}

json::Value arrangementSchemaNote() {
  return typeSchema("string",
                    "present when the answer could not use an announced arrangement: a year the "
                    "State Council has not announced yet (counted by weekends only), or a "
                    "country other than CN (Monday to Friday)");
}

}  // namespace

OperationOutcome handleIsWorkdayRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理工作日查询请求", {log::text("date", textArgument(*object, "date")),
                                     log::text("country", textArgument(*object, "country"))});
  auto country = readCountry(*object);
  if (!country) {
    return queryFailed(country.error(), "country");
  }
  auto date = readDate(*object, "date", todaysZone(*country));
  if (!date) {
    return queryFailed(date.error(), "date");
  }
  const auto& calendar = calendarOf(*country);
  const auto* rule = calendar.RuleOn(*date);
  bool workday = calendar.IsWorkday(*date);
  json::Object answer{{"date", dateText(*date)},
                      {"weekday", std::string(weekdayName(*date))},
                      {"country", *country},
                      {"is_workday", workday}};
  std::string reason = holidays::isWeekday(*date) ? "weekday" : "weekend";
  if (rule != nullptr) {
    const auto& holiday = calendar.HolidayOf(*rule);
    reason = rule->Off ? "holiday" : "make_up_workday";
    json::Object of{{"name", holiday.Name}, {"english", holiday.English}};
    if (rule->Off) {
      of.emplace("kind", std::string(dayKindName(rule->Kind)));
    }
    answer.emplace("holiday", std::move(of));
  }
  answer.emplace("reason", reason);
  addArrangement(answer, *country, date->year(), date->year());
  logger.Info("工作日查询请求处理完成",
              {log::text("date", dateText(*date)), log::text("reason", reason)});
  return {std::move(answer), "工作日查询成功", true};
}

OperationOutcome handleAddWorkdaysRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  auto daysArgument = object->find("days");
  logger.Info(
      "处理工作日计算请求",
      {log::text("date", textArgument(*object, "date")),
       log::text("days", daysArgument == object->end() ? "" : numberText(daysArgument->second)),
       log::text("country", textArgument(*object, "country"))});
  auto country = readCountry(*object);
  if (!country) {
    return countingFailed(country.error(), "country");
  }
  auto start = readDate(*object, "date", todaysZone(*country));
  if (!start) {
    return countingFailed(start.error(), "date");
  }
  auto days = readWorkdaySteps(*object);
  if (!days) {
    return countingFailed(days.error(), "days");
  }
  const auto& calendar = calendarOf(*country);
  auto reached = holidays::addWorkdays(calendar, *start, *days);
  if (reached.year() < 1 || reached.year() > 9999) {
    return countingFailed(make_error_code(Errc::kInvalidTime));
  }
  json::Object answer{{"start", dateText(*start)},
                      {"days", *days},
                      {"country", *country},
                      {"date", dateText(reached)},
                      {"weekday", std::string(weekdayName(reached))}};
  addArrangement(answer, *country, std::min(start->year(), reached.year()),
                 std::max(start->year(), reached.year()));
  logger.Info("工作日计算请求处理完成", {log::text("date", dateText(reached))});
  return {std::move(answer), "工作日计算成功", true};
}

OperationOutcome handleCountWorkdaysRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理工作日计算请求", {log::text("start", textArgument(*object, "start")),
                                     log::text("end", textArgument(*object, "end")),
                                     log::text("country", textArgument(*object, "country"))});
  auto country = readCountry(*object);
  if (!country) {
    return countingFailed(country.error(), "country");
  }
  const auto& zone = todaysZone(*country);
  auto start = readDate(*object, "start", zone);
  if (!start) {
    return countingFailed(start.error(), "start");
  }
  auto end = readDate(*object, "end", zone);
  if (!end) {
    return countingFailed(end.error(), "end");
  }
  const auto& calendar = calendarOf(*country);
  bool backwards = *end < *start;
  auto from = backwards ? *end : *start;
  auto to = backwards ? *start : *end;
  auto sign = backwards ? -1 : 1;
  auto changes = calendar.ChangesBetween(from, to);
  auto workdays = calendar.WorkdaysBetween(from, to);
  json::Object answer{{"start", dateText(*start)},
                      {"end", dateText(*end)},
                      {"country", *country},
                      {"interval", "[" + dateText(*start) + ", " + dateText(*end) + ")"},
                      {"workdays", sign * workdays},
                      {"calendar_days", sign * (to - from)},
                      {"weekdays_off", changes.WeekdaysOff},
                      {"make_up_workdays", changes.WeekendWorkdays}};
  // The last day counted is the day before `to`.
  addArrangement(answer, *country, from.year(),
                 (to - 1).year() < from.year() ? from.year() : (to - 1).year());
  logger.Info("工作日计算请求处理完成", {log::integer("workdays", sign * workdays)});
  return {std::move(answer), "工作日计算成功", true};
}

json::Value isWorkdaySchema() {
  return objectSchema(
      {{"date", typeSchema("string", "the date asked about, YYYY-MM-DD")},
       {"weekday", typeSchema("string", "its day of the week in English: Sunday")},
       {"country", typeSchema("string", "the country counted for, ISO 3166-1: CN")},
       {"is_workday", typeSchema("boolean", "whether people work that day")},
       {"reason", typeSchema("string",
                             "why: weekday (Monday to Friday), weekend, holiday (a day off of "
                             "an announced holiday) or make_up_workday (a Saturday or Sunday "
                             "worked in exchange for a day off, 调休上班)")},
       {"holiday", described(objectSchema({{"name", typeSchema("string", "the holiday: 春节")},
                                           {"english", typeSchema("string", "Spring Festival")},
                                           {"kind", dayKindSchema()}},
                                          {"name", "english"}),
                             "the holiday whose break holds the day, or whose make-up working "
                             "day it is; kind only for a day off")},
       {"arrangement_known", arrangementKnownSchema()},
       {"holiday_data_through", holidayDataThroughSchema()},
       {"note", arrangementSchemaNote()}},
      {"date", "weekday", "country", "is_workday", "reason", "arrangement_known"});
}

json::Value addWorkdaysSchema() {
  return objectSchema(
      {{"start", typeSchema("string", "the date counted from, YYYY-MM-DD (not counted itself)")},
       {"days", typeSchema("integer", "the working days added; negative went back")},
       {"country", typeSchema("string", "the country counted for, ISO 3166-1: CN")},
       {"date",
        typeSchema("string", "the working day reached, YYYY-MM-DD: the start itself for 0 days")},
       {"weekday", typeSchema("string", "its day of the week in English")},
       {"arrangement_known", arrangementKnownSchema()},
       {"holiday_data_through", holidayDataThroughSchema()},
       {"note", arrangementSchemaNote()}},
      {"start", "days", "country", "date", "weekday", "arrangement_known"});
}

json::Value countWorkdaysSchema() {
  return objectSchema(
      {{"start", typeSchema("string", "the first day counted, YYYY-MM-DD")},
       {"end", typeSchema("string", "the day after the last counted, YYYY-MM-DD")},
       {"country", typeSchema("string", "the country counted for, ISO 3166-1: CN")},
       {"interval", typeSchema("string", "the days counted, half open: [start, end)")},
       {"workdays", typeSchema("integer",
                               "working days in [start, end); negative, counting [end, start), "
                               "when end is before start")},
       {"calendar_days", typeSchema("integer", "end minus start in days")},
       {"weekdays_off",
        typeSchema("integer", "Mondays to Fridays in the span that an arrangement gives off")},
       {"make_up_workdays",
        typeSchema("integer", "Saturdays and Sundays in the span worked by an arrangement")},
       {"arrangement_known", arrangementKnownSchema()},
       {"holiday_data_through", holidayDataThroughSchema()},
       {"note", arrangementSchemaNote()}},
      {"start", "end", "country", "interval", "workdays", "calendar_days", "weekdays_off",
       "make_up_workdays", "arrangement_known"});
}

}  // namespace quenlo
