#include "operations/chinese_date.hpp"

#include <absl/time/civil_time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "chinese_calendar/calendar_names.hpp"
#include "chinese_calendar/chinese_calendar.hpp"
#include "chinese_calendar/festivals.hpp"
#include "log/logger.hpp"
#include "operations/calendar_date.hpp"
#include "operations/data_member.hpp"
#include "operations/instant_argument.hpp"
#include "operations/json_schema.hpp"
#include "operations/zone_argument.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kChineseDateSucceeded = "农历查询成功";
constexpr std::string_view kChineseDateFailedPrefix = "农历查询失败: ";
// Where the calendar's days begin, and so where its terms are told.
constexpr std::string_view kCalendarZone = "Asia/Shanghai";

// A whole number, held in an int: larger ones become the largest, which no calendar has.
std::optional<int> wholeNumber(const json::Value& value) {
  double number = 0;
  if (const auto* i = value.AsInt()) {
    number = static_cast<double>(*i);
  } else if (const auto* d = value.AsDouble()) {
    number = *d;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number) || std::trunc(number) != number) {
    return std::nullopt;
  }
  return static_cast<int>(
      std::clamp(number, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// data.lunar: {year, month, day, leap_month?}, nothing else; kInvalidTime for any other shape.
boost::system::result<absl::CivilDay> readLunarArgument(const json::Value& value) {
  const auto* lunar = value.AsObject();
  if (lunar == nullptr) {
    return Errc::kInvalidTime;
  }
  chinese::LunarDate date;
  int found = 0;
  for (const auto& [key, member] : *lunar) {
    if (key == "leap_month") {
      const auto* leap = member.AsBool();
      if (leap == nullptr) {
        return Errc::kInvalidTime;
      }
      date.Leap = *leap;
      continue;
    }
    auto number = wholeNumber(member);
    int* field = key == "year"    ? &date.Year
                 : key == "month" ? &date.Month
                 : key == "day"   ? &date.Day
                                  : nullptr;
    if (field == nullptr || !number) {
      return Errc::kInvalidTime;
    }
    *field = *number;
    ++found;
  }
  if (found != 3) {
    return Errc::kInvalidTime;
  }
  return chinese::gregorianOf(date);
}

// data.date: a date alone as the time arguments write one (2027-02-06, 2027年2月6日, today).
boost::system::result<absl::CivilDay> readDateArgument(const json::Value& value,
                                                       const zones::NamedZone& zone) {
  const auto* text = value.AsString();
  auto time = text == nullptr ? std::nullopt : readTimeText(*text);
  if (!time || time->IsNow || time->HasClock || time->OffsetSeconds) {
    return Errc::kInvalidTime;
  }
  auto day = dated(*time, zone, timefmt::Moment::Now().UnixSeconds());
  return absl::CivilDay(day.Year, day.Month, day.Day);
}

absl::CivilDay dayIn(const zones::NamedZone& zone, std::int64_t instant) {
  auto tm = zone.Calendar(instant);
  return absl::CivilDay(static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday);
}

json::Value termAnswer(const chinese::SolarTerm& term, const zones::NamedZone& zone) {
  return json::Object{
      {"name", std::string(chinese::solarTermName(term.Index))},
      {"english_name", std::string(chinese::solarTermEnglishName(term.Index))},
      {"longitude", std::int64_t{chinese::solarTermLongitude(term.Index)}},
      {"datetime",
       timefmt::defaultRendering(timefmt::Moment{.Seconds = term.Instant, .Zone = &zone})},
  };
}

boost::system::result<json::Object> answerFor(absl::CivilDay day) {
  auto month = chinese::lunarMonthOf(day);
  if (!month) {
    return month.error();
  }
  auto term = chinese::solarTermOn(day);
  auto next = chinese::nextSolarTermAfter(day);
  auto monthPair = chinese::monthStemBranch(day);
  auto festivals = chinese::festivalsOn(day);
  if (!term || !next || !monthPair || !festivals) {
    return Errc::kCalendarOutOfRange;
  }
  static const auto* const kShanghai = zones::findZone(kCalendarZone);
  int lunarDay = static_cast<int>(day - month->FirstDay) + 1;
  json::Array festivalList;
  for (const auto& festival : *festivals) {
    festivalList.emplace_back(json::Object{{"name", std::string(festival.Name)},
                                           {"english_name", std::string(festival.English)}});
  }
  return json::Object{
      {"date", dateText(day)},
      {"weekday", std::string(weekdayName(day))},
      {"weekday_name", std::string(chineseWeekdayName(day))},
      {"lunar_year", std::int64_t{month->Year}},
      {"lunar_month", std::int64_t{month->Month}},
      {"leap_month", month->Leap},
      {"lunar_day", std::int64_t{lunarDay}},
      {"month_code", chinese::monthCode(month->Month, month->Leap)},
      {"month_name", chinese::monthName(month->Month, month->Leap)},
      {"month_number_name", chinese::monthNumberName(month->Month, month->Leap)},
      {"month_english_name", chinese::monthEnglishName(month->Month, month->Leap)},
      {"day_name", std::string(chinese::dayName(lunarDay))},
      {"lunar_date_name",
       chinese::monthName(month->Month, month->Leap) + std::string(chinese::dayName(lunarDay))},
      {"days_in_month", std::int64_t{month->Days}},
      {"month_start_disputed", month->Disputed},
      {"year_stem_branch",
       std::string(chinese::stemBranchName(chinese::yearStemBranch(month->Year)))},
      {"month_stem_branch", std::string(chinese::stemBranchName(*monthPair))},
      {"day_stem_branch", std::string(chinese::stemBranchName(chinese::dayStemBranch(day)))},
      {"zodiac", std::string(chinese::zodiacName(month->Year))},
      {"zodiac_english", std::string(chinese::zodiacEnglishName(month->Year))},
      {"solar_term", *term ? termAnswer(**term, *kShanghai) : json::Value(nullptr)},
      {"next_solar_term", termAnswer(*next, *kShanghai)},
      {"festivals", std::move(festivalList)},
  };
}

}  // namespace

OperationOutcome handleChineseDateRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理农历查询请求", {log::text("date", textArgument(*object, "date")),
                                   log::text("time", textArgument(*object, "time")),
                                   log::text("timezone", textArgument(*object, "timezone"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint = {}) {
    return failedOutcome("农历查询失败", kChineseDateFailedPrefix, ec, std::move(hint));
  };
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  if (!zone) {
    return fail(zone.error(), zoneHint(*object, "timezone", ambiguous));
  }
  // Each of date, time and lunar names a day; given together, they must name the same one.
  std::optional<absl::CivilDay> day;
  auto agree = [&day](absl::CivilDay named) {
    bool same = !day || *day == named;
    day = named;
    return same;
  };
  if (auto it = object->find("lunar"); it != object->end()) {
    auto named = readLunarArgument(it->second);
    if (!named) {
      return fail(named.error(), argumentHint("lunar"));
    }
    agree(*named);
  }
  if (auto it = object->find("date"); it != object->end()) {
    auto named = readDateArgument(it->second, *zone->Zone);
    if (!named) {
      return fail(named.error(), argumentHint("date"));
    }
    if (!agree(*named)) {
      return fail(Errc::kConflictingDates);
    }
  }
  if (object->contains("time") || !day) {
    auto instant = readInstant(*object, "time", *zone->Zone, Disambiguation::kCompatible);
    if (!instant) {
      return fail(instant.error(), argumentHint("time"));
    }
    if (!agree(dayIn(*zone->Zone, *instant))) {
      return fail(Errc::kConflictingDates);
    }
  }
  auto answer = answerFor(*day);
  if (!answer) {
    return fail(answer.error());
  }
  logger.Info("农历查询请求处理完成",
              {log::text("date", dateText(*day)),
               log::text("lunar_date", std::get<std::string>(answer->at("lunar_date_name").Held))});
  OperationOutcome outcome;
  outcome.Result = json::Value(std::move(*answer));
  outcome.Message = std::string(kChineseDateSucceeded);
  outcome.Success = true;
  return outcome;
}

json::Value lunarDateArgumentSchema() {
  return objectSchema(
      {{"year", typeSchema("integer",
                           "the lunar year by the Gregorian year its first month "
                           "begins in (2026 for the year of 丙午 that begins "
                           "2026-02-17), 1900-2100")},
       {"month", typeSchema("integer", "the month, 1-12 (11 for 冬月, 12 for 腊月)")},
       {"day", typeSchema("integer", "the day of the month, 1-30 (27 for 廿七)")},
       {"leap_month", typeSchema("boolean",
                                 "true for the leap month (闰月) of that number, "
                                 "which follows the common one; false when "
                                 "absent. A leap month the year lacks fails")}},
      {"year", "month", "day"});
}

json::Value chineseDateSchema() {
  auto term =
      objectSchema({{"name", typeSchema("string", "the term's name: 立春, 清明, 冬至 …")},
                    {"english_name", typeSchema("string",
                                                "its English name: Beginning of Spring, Pure "
                                                "Brightness, Winter Solstice …")},
                    {"longitude", typeSchema("integer",
                                             "the Sun's apparent ecliptic longitude then, in "
                                             "degrees: 315 for 立春, 0 for 春分")},
                    {"datetime", typeSchema("string",
                                            "the instant the term begins, to the second, RFC 3339 "
                                            "in Asia/Shanghai: 2027-02-04T09:46:10+08:00")}},
                   {"name", "english_name", "longitude", "datetime"});
  auto festival = objectSchema(
      {{"name", typeSchema("string",
                           "the festival's name: 春节, 元宵节, 清明节, 端午节, 七夕节, "
                           "中秋节, 重阳节, 腊八节, 除夕")},
       {"english_name", typeSchema("string",
                                   "its English name: Spring Festival, Lantern "
                                   "Festival, Qingming Festival …")}},
      {"name", "english_name"});
  auto solarTerm = described(term, "the solar term that begins on this day (in UTC+8), or null");
  std::get<json::Object>(solarTerm.Held)["type"] = json::Array{"object", "null"};
  return objectSchema(
      {{"date", typeSchema("string", "the Gregorian date, YYYY-MM-DD: 2027-01-04")},
       {"weekday", typeSchema("string", "its day of the week in English: Monday")},
       {"weekday_name", typeSchema("string", "its day of the week in Chinese: 星期一")},
       {"lunar_year", typeSchema("integer",
                                 "the lunar year, by the Gregorian year its first "
                                 "month begins in: 2026 for 2027-01-04")},
       {"lunar_month", typeSchema("integer", "the lunar month, 1-12")},
       {"leap_month", typeSchema("boolean",
                                 "whether the month is a leap month (闰月), which "
                                 "repeats the number of the month before it")},
       {"lunar_day", typeSchema("integer", "the day of the lunar month, 1-30")},
       {"month_code", typeSchema("string",
                                 "the month as Temporal's chinese calendar codes it: "
                                 "M11, M02L for a leap second month")},
       {"month_name", typeSchema("string",
                                 "the month's traditional name: 正月, 冬月, 腊月, "
                                 "闰二月")},
       {"month_number_name", typeSchema("string",
                                        "the month named by its number: 一月, 十一月, "
                                        "十二月, 闰二月")},
       {"month_english_name", typeSchema("string",
                                         "the month in English: Eleventh Month, Leap "
                                         "Second Month")},
       {"day_name", typeSchema("string", "the day's name: 初一, 十五, 廿七, 三十")},
       {"lunar_date_name", typeSchema("string", "month and day in words: 冬月廿七")},
       {"days_in_month", typeSchema("integer", "how many days the lunar month has, 29 or 30")},
       {"month_start_disputed",
        typeSchema("boolean",
                   "true when the month's new moon lies so near midnight that its "
                   "first day is in doubt (2057-09, 2089-09, 2097-08): the month may "
                   "begin a day earlier or later than told")},
       {"year_stem_branch", typeSchema("string",
                                       "the stems and branches (干支) of the lunar "
                                       "year: 丙午")},
       {"month_stem_branch", typeSchema("string",
                                        "the 干支 of the month, by the solar months "
                                        "that the sectional terms begin (寅 from 立春)")},
       {"day_stem_branch", typeSchema("string", "the 干支 of the day")},
       {"zodiac", typeSchema("string", "the zodiac animal (生肖) of the lunar year: 马")},
       {"zodiac_english", typeSchema("string", "the same in English: Horse")},
       {"solar_term", solarTerm},
       {"next_solar_term", described(term, "the first solar term that begins after this day")},
       {"festivals", described(json::Object{{"type", "array"}, {"items", festival}},
                               "the traditional festivals of the day, often none")}},
      {"date",
       "weekday",
       "weekday_name",
       "lunar_year",
       "lunar_month",
       "leap_month",
       "lunar_day",
       "month_code",
       "month_name",
       "month_number_name",
       "month_english_name",
       "day_name",
       "lunar_date_name",
       "days_in_month",
       "month_start_disputed",
       "year_stem_branch",
       "month_stem_branch",
       "day_stem_branch",
       "zodiac",
       "zodiac_english",
       "solar_term",
       "next_solar_term",
       "festivals"});
}

}  // namespace quenlo
