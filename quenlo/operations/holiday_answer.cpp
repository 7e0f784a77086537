#include "operations/holiday_answer.hpp"

#include <cstdio>

#include "operations/calendar_date.hpp"
#include "operations/json_schema.hpp"
#include "operations/workday_arguments.hpp"

namespace quenlo {

std::string_view dayKindName(holidays::DayKind kind) {
  switch (kind) {
    case holidays::DayKind::kStatutory: return "statutory";
    case holidays::DayKind::kWeekend: return "weekend";
    case holidays::DayKind::kSwapped: return "swapped";
  }
  return "";
}

json::Value holidayAnswer(const holidays::Holiday& holiday) {
  json::Array daysOff;
  json::Array statutory;
  for (const auto& day : holiday.DaysOff) {
    daysOff.emplace_back(json::Object{{"date", dateText(day.Date)},
                                      {"weekday", std::string(weekdayName(day.Date))},
                                      {"kind", std::string(dayKindName(day.Kind))}});
    if (day.Kind == holidays::DayKind::kStatutory) {
      statutory.emplace_back(dateText(day.Date));
    }
  }
  json::Array makeUp;
  for (auto day : holiday.MakeUpWorkdays) {
    makeUp.emplace_back(dateText(day));
  }
  json::Array festivals;
  for (const auto& festival : holiday.Festivals) {
    festivals.emplace_back(festival);
  }
  json::Array notices;
  for (const auto& notice : holiday.Notices) {
    notices.emplace_back(json::Object{{"title", notice.Title}, {"url", notice.Url}});
  }
  json::Array law;
  for (const auto& act : holiday.Law) {
    law.emplace_back(act);
  }
  json::Object answer{{"name", holiday.Name},
                      {"english", holiday.English},
                      {"festivals", std::move(festivals)},
                      {"days_off", std::move(daysOff)},
                      {"total_days_off", static_cast<std::int64_t>(holiday.DaysOff.size())},
                      {"statutory_days", holiday.StatutoryDays},
                      {"statutory_dates", std::move(statutory)},
                      {"make_up_workdays", std::move(makeUp)},
                      {"notices", std::move(notices)},
                      {"law", std::move(law)}};
  if (!holiday.DaysOff.empty()) {
    answer.emplace("first_day", dateText(holiday.DaysOff.front().Date));
    answer.emplace("last_day", dateText(holiday.DaysOff.back().Date));
  }
  return answer;
}

void addHolidayDataThrough(json::Object& answer, const holidays::HolidayCalendar& calendar) {
  auto last = calendar.LastYear();
  answer.emplace("holiday_data_through", last ? json::Value(*last) : json::Value(nullptr));
}

std::string numberText(const json::Value& value) {
  std::array<char, 32> text{};
  if (const auto* i = value.AsInt()) {
    std::snprintf(text.data(), text.size(), "%lld", static_cast<long long>(*i));
  } else if (const auto* d = value.AsDouble()) {
    std::snprintf(text.data(), text.size(), "%.17g", *d);
  }
  return text.data();
}

json::Value dayKindSchema() {
  auto schema = typeSchema("string",
                           "statutory (法定节假日: work that day is paid at three times), "
                           "weekend (a Saturday or Sunday within the break) or swapped (a "
                           "weekday given off in exchange for a make-up working day, 调休)");
  std::get<json::Object>(schema.Held)["enum"] = json::Array{"statutory", "weekend", "swapped"};
  return schema;
}

json::Value holidaySchema() {
  auto day = objectSchema({{"date", typeSchema("string", "YYYY-MM-DD")},
                           {"weekday", typeSchema("string", "Monday to Sunday")},
                           {"kind", dayKindSchema()}},
                          {"date", "weekday", "kind"});
  auto notice = objectSchema({{"title", typeSchema("string", "the notice's title")},
                              {"url", typeSchema("string", "its address at gov.cn")}},
                             {"title", "url"});
  return objectSchema(
      {{"name", typeSchema("string",
                           "元旦, 春节, 清明节, 劳动节, 端午节, 中秋节, 国庆节, or the notice's "
                           "name of a joint break such as 国庆节、中秋节")},
       {"english", typeSchema("string", "the name in English: Spring Festival")},
       {"festivals", json::Object{{"type", "array"},
                                  {"items", typeSchema("string")},
                                  {"description", "the festivals of the law the break holds"}}},
       {"days_off", json::Object{{"type", "array"},
                                 {"items", day},
                                 {"description", "every day of the break, in order"}}},
       {"first_day", typeSchema("string", "the break's first day off")},
       {"last_day", typeSchema("string", "its last day off")},
       {"total_days_off", typeSchema("integer", "the days of the break")},
       {"statutory_days",
        typeSchema("integer",
                   "how many of them are statutory holidays, by the version of "
                   "《全国年节及纪念日放假办法》 in force that year (since 2025: 春节 4, 劳动节 2, "
                   "国庆节 3, the others 1)")},
       {"statutory_dates", json::Object{{"type", "array"},
                                        {"items", typeSchema("string")},
                                        {"description", "the statutory days, YYYY-MM-DD"}}},
       {"make_up_workdays",
        json::Object{{"type", "array"},
                     {"items", typeSchema("string")},
                     {"description", "Saturdays or Sundays worked in exchange (调休上班)"}}},
       {"notices", json::Object{{"type", "array"},
                                {"items", notice},
                                {"description", "the State Council's notices it comes from"}}},
       {"law", json::Object{{"type", "array"},
                            {"items", typeSchema("string")},
                            {"description",
                             "the act whose version of the law names the "
                             "statutory days"}}}},
      {"name", "english", "festivals", "days_off", "total_days_off", "statutory_days",
       "statutory_dates", "make_up_workdays", "notices", "law"});
}

json::Value arrangementKnownSchema() {
  return typeSchema("boolean",
                    "whether the State Council's arrangement of every year the answer touches "
                    "is known; false: those years are counted by weekends only, no holiday "
                    "guessed");
}

json::Value holidayDataThroughSchema() {
  auto schema = typeSchema("integer", "the last year whose arrangement the server has");
  std::get<json::Object>(schema.Held)["type"] = json::Array{"integer", "null"};
  return schema;
}

}  // namespace quenlo
