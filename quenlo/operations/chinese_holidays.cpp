#include "operations/chinese_holidays.hpp"

#include <set>
#include <string>

#include "holidays/china_holidays.hpp"
#include "log/logger.hpp"
#include "operations/calendar_date.hpp"
#include "operations/holiday_answer.hpp"
#include "operations/json_schema.hpp"
#include "operations/recent_answers.hpp"
#include "operations/traditional_festivals.hpp"
#include "operations/workday_arguments.hpp"

namespace quenlo {
namespace {

json::Value yearAnswer(int year, const holidays::HolidayCalendar& calendar,
                       const holidays::HolidayYear* arrangement) {
  json::Array holidays;
  std::set<absl::CivilDay> makeUp;
  std::int64_t statutory = 0;
  if (arrangement != nullptr) {
    for (const auto& holiday : arrangement->Holidays) {
      holidays.push_back(holidayAnswer(holiday));
      makeUp.insert(holiday.MakeUpWorkdays.begin(), holiday.MakeUpWorkdays.end());
      statutory += holiday.StatutoryDays;
    }
  }
  json::Array makeUpDays;
  for (auto day : makeUp) {
    makeUpDays.emplace_back(dateText(day));
  }
  json::Object answer{{"year", year},
                      {"country", "CN"},
                      {"arrangement_known", arrangement != nullptr},
                      {"holidays", std::move(holidays)},
                      {"statutory_days", statutory},
                      {"make_up_workdays", std::move(makeUpDays)},
                      {"traditional_festivals", traditionalFestivals(year, calendar)}};
  addHolidayDataThrough(answer, calendar);
  if (arrangement != nullptr) {
    const auto& from = arrangement->From;
    answer.emplace("source", json::Object{{"name", from.Name},
                                          {"url", from.Url},
                                          {"commit", from.Commit},
                                          {"licence", from.Licence}});
  } else {
    answer.emplace("note", std::string(kArrangementUnknownNote) +
                               " (no arrangement announced for this year: no holiday guessed)");
  }
  return answer;
}

}  // namespace

OperationOutcome handleChineseHolidaysRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  auto yearArgument = object->find("year");
  logger.Info("处理节假日查询请求", {log::text("year", yearArgument == object->end()
                                                           ? std::string()
                                                           : numberText(yearArgument->second))});
  auto year = readYear(*object);
  if (!year) {
    return failedOutcome("节假日查询失败", "节假日查询失败: ", year.error(), argumentHint("year"));
  }
  const auto& calendar = holidays::chinaHolidays();
  const auto* arrangement = calendar.Year(*year);
  // The answer depends on the year alone: a thread keeps its last few.
  thread_local RecentAnswers<int, 4> recent;
  const auto* answer = recent.Find(*year);
  if (answer == nullptr) {
    answer = &recent.Keep(*year, yearAnswer(*year, calendar, arrangement));
  }
  logger.Info(
      "节假日查询请求处理完成",
      {log::integer("year", *year),
       log::integer("holidays",
                    arrangement ? static_cast<std::int64_t>(arrangement->Holidays.size()) : 0)});
  return {*answer, "节假日查询成功", true};
}

json::Value chineseHolidaysSchema() {
  auto texts = [](std::string_view description) {
    return json::Value(json::Object{{"type", "array"},
                                    {"items", typeSchema("string")},
                                    {"description", std::string(description)}});
  };
  auto source = objectSchema({{"name", typeSchema("string", "the data set: holiday-cn")},
                              {"url", typeSchema("string", "where it is published")},
                              {"commit", typeSchema("string", "the version read")},
                              {"licence", typeSchema("string", "its licence: MIT")}},
                             {"name", "url", "commit", "licence"});
  return objectSchema(
      {{"year", typeSchema("integer", "the year asked about")},
       {"country", typeSchema("string", "CN")},
       {"arrangement_known",
        typeSchema("boolean",
                   "whether the State Council's arrangement of the year is known; "
                   "false: holidays is empty, none is guessed")},
       {"holidays", json::Object{{"type", "array"},
                                 {"items", holidaySchema()},
                                 {"description", "the year's public holidays, in order"}}},
       {"statutory_days", typeSchema("integer", "the year's statutory days in all")},
       {"make_up_workdays", texts("every make-up working day of the year (调休上班), YYYY-MM-DD; "
                                  "a day of the December before belongs to the year's 元旦")},
       {"traditional_festivals",
        json::Object{{"type", "array"},
                     {"items", traditionalFestivalSchema()},
                     {"description",
                      "festivals of the Chinese calendar in the year that are not "
                      "public holidays: 元宵节, 七夕节, 重阳节, 腊八节, and 除夕 "
                      "when it is not a day off (1900-2100 only)"}}},
       {"holiday_data_through", holidayDataThroughSchema()},
       {"source", described(source, "where the arrangement was read from")},
       {"note", typeSchema("string", "present when the year's arrangement is not known")}},
      {"year", "country", "arrangement_known", "holidays", "statutory_days", "make_up_workdays",
       "traditional_festivals", "holiday_data_through"});
}

}  // namespace quenlo
