#include "operations/operation_table.hpp"

#include <atomic>
#include <limits>

#include "metrics/counters.hpp"
#include "operations/chinese_date.hpp"
#include "operations/chinese_holidays.hpp"
#include "operations/json_schema.hpp"
#include "operations/solar_terms.hpp"
#include "operations/time_arithmetic.hpp"
#include "operations/time_conversion.hpp"
#include "operations/time_difference.hpp"
#include "operations/timezone_list.hpp"
#include "operations/workdays.hpp"
#include "operations/zone_argument.hpp"
#include "operations/zone_info.hpp"

namespace quenlo {
namespace {

// What the options' readers take, no more: a test runs each operation on every choice and on
// names near them.
constexpr std::string_view kDisambiguations[] = {"compatible", "earlier", "later", "reject"};
constexpr std::string_view kOverflows[] = {"constrain", "reject"};
constexpr std::string_view kLargestUnits[] = {"auto",  "years",   "months",  "weeks",  "days",
                                              "hours", "minutes", "seconds", "year",   "month",
                                              "week",  "day",     "hour",    "minute", "second"};
constexpr std::string_view kSmallestUnits[] = {"years",   "months",  "weeks",  "days",  "hours",
                                               "minutes", "seconds", "year",   "month", "week",
                                               "day",     "hour",    "minute", "second"};
constexpr std::string_view kRoundingModes[] = {"ceil",       "floor",     "expand",
                                               "trunc",      "halfCeil",  "halfFloor",
                                               "halfExpand", "halfTrunc", "halfEven"};

constexpr std::string_view kTimezoneHelp =
    "IANA time zone name such as Asia/Tokyo, a fixed UTC offset such as +05:30, or a city, country "
    "or common name (Beijing, 北京, India, 中国标准时间, JST, UTC+8); the server's "
    "own zone when absent";
constexpr std::string_view kFormatHelp =
    "strftime-style layout, such as %Y-%m-%d %H:%M:%S; RFC 3339 when absent";

constexpr Argument kGetCurrentTimeArguments[] = {
    {"timezone", ArgumentType::kString, false, kTimezoneHelp},
    {"format", ArgumentType::kString, false, kFormatHelp},
};
constexpr Argument kConvertTimeArguments[] = {
    {"source_timezone", ArgumentType::kString, true,
     "IANA time zone name (Asia/Tokyo), fixed offset (+05:30, UTC+8), or city, country or common "
     "name (Beijing, 北京, 中国标准时间, JST) the time is given in"},
    {"time", ArgumentType::kString, true,
     "the time in the source zone: 2026-06-15 15:30, 2026/06/15 9:30 pm, 2026年6月15日 15:30, "
     "2026-06-15 (the start of that day), 15:30 or 9am (today there), now, today, tomorrow 9am; "
     "or RFC 3339 with Z or an offset (2026-06-15T15:30:00+08:00), which fixes the instant"},
    {"target_timezone", ArgumentType::kString, true,
     "IANA time zone name (Europe/Paris), fixed offset (-03:00, UTC-3), or city, country or common "
     "name (San Francisco, 东京, India, PDT) to convert to"},
};
constexpr Argument kSubscribeArguments[] = {
    {"interval", ArgumentType::kInteger, false,
     "seconds between updates; 1 when absent, below 1 or beyond 64 bits"},
    {"format", ArgumentType::kString, false, kFormatHelp},
    {"timezone", ArgumentType::kString, false, kTimezoneHelp},
};

constexpr Argument kZoneInfoArguments[] = {
    {"timezone", ArgumentType::kString, false,
     "IANA time zone name such as America/New_York, a fixed UTC offset such as -03:00, or a city, "
     "country or common name (Beijing, 北京, India, 中国标准时间, JST, UTC+8); the "
     "server's own zone when absent"},
    {"time", ArgumentType::kString, false,
     "the instant to ask about: 2026-06-15 12:00, 2026/06/15 9:30 pm, 2026年6月15日 12:00, "
     "2026-06-15 (the start of that day there), 12:00 or 9am (today there), now, today, "
     "tomorrow 9am, or RFC 3339 such as 2026-06-15T12:00:00Z or 2026-06-15T12:00:00+02:00; now "
     "when absent"},
    {"disambiguation", ArgumentType::kString, false,
     "how to read a wall-clock time that a change of offset skips or repeats: compatible (the "
     "default: forward by the gap, the earlier of a repeat), earlier, later or reject",
     kDisambiguations},
};
constexpr std::string_view kTimeHelp =
    "2026-06-15 12:00, 2026-06-15T12:00:00, 2026/06/15 9:30 pm, 2026年6月15日 12:00, 2026-06-15 "
    "(the start of that day there), 12:00 or 9am (today there), now, today, tomorrow 9am, "
    "yesterday, or RFC 3339 such as 2026-06-15T12:00:00Z or 2026-06-15T12:00:00+02:00; now when "
    "absent";
constexpr std::string_view kDisambiguationHelp =
    "how to read a wall-clock time that a change of offset skips or repeats: compatible (the "
    "default: forward by the gap, the earlier of a repeat), earlier, later or reject";
constexpr Argument kAddTimeArguments[] = {
    {"duration", ArgumentType::kString, true,
     "ISO 8601 duration as Temporal reads it: P90D, P1M, P1Y2M3W4DT5H6M7S, PT1.5H, -P1D "
     "(subtracts); or in words, units largest first: 90 days, 1h30m, 2 weeks, 1 year 2 months, "
     "1.5 hours, -2 days, 2小时30分钟 (months are mo or month, m is minutes); whole seconds"},
    {"time", ArgumentType::kString, false, kTimeHelp},
    {"timezone", ArgumentType::kString, false,
     "IANA time zone name such as Europe/Paris, a fixed UTC offset such as +05:30, or a city, "
     "country or common name (Beijing, 北京, India, 中国标准时间, JST, UTC+8), whose "
     "calendar and clock the duration is added on; the server's own zone when absent"},
    {"disambiguation", ArgumentType::kString, false, kDisambiguationHelp, kDisambiguations},
    {"overflow", ArgumentType::kString, false,
     "constrain (the default: Jan 31 + P1M is Feb 28 or 29) or reject (fails when the day does "
     "not exist in the month reached)",
     kOverflows},
};
constexpr Argument kTimeDifferenceArguments[] = {
    {"start", ArgumentType::kString, false, kTimeHelp},
    {"end", ArgumentType::kString, false, kTimeHelp},
    {"timezone", ArgumentType::kString, false,
     "IANA time zone name such as Asia/Kolkata, a fixed UTC offset such as +05:30, or a city, "
     "country or common name (Beijing, 北京, India, 中国标准时间, JST, UTC+8), whose "
     "calendar and clock the difference is counted on; the server's own zone when absent"},
    {"largest_unit", ArgumentType::kString, false,
     "the largest unit of the answer: days when absent (auto: hours); years, months, weeks, days, "
     "hours, minutes or seconds",
     kLargestUnits},
    {"smallest_unit", ArgumentType::kString, false,
     "round the answer to this unit (none when absent): years, months, weeks, days, hours, "
     "minutes or seconds",
     kSmallestUnits},
    {"rounding_mode", ArgumentType::kString, false,
     "how to round to smallest_unit: trunc (the default), floor, ceil, expand, halfExpand, "
     "halfTrunc, halfCeil, halfFloor or halfEven",
     kRoundingModes},
};
constexpr Argument kListTimezonesArguments[] = {
    {"query", ArgumentType::kString, false,
     "part of the names to keep, case ignored and _ read as a blank: new york, kolkata, europe/"},
};

json::Value currentTimeOutput() {
  return objectSchema(
      {{"current_time", typeSchema("string",
                                   "the current time in the zone, by the request's format, or "
                                   "RFC 3339 with the UTC offset (Z at UTC) without one")},
       {"timestamp",
        typeSchema("integer", "the current instant in Unix seconds (since 1970-01-01T00:00Z)")},
       {"timezone", typeSchema("string",
                               "the zone named, by its IANA name or fixed offset; present only "
                               "when the request names a zone")},
       {"utc_offset", typeSchema("string",
                                 "the zone's offset from UTC now, +HH:MM or -HH:MM; present only "
                                 "when the request names a zone")},
       {"is_dst", typeSchema("boolean",
                             "whether daylight saving time is in effect there now; present only "
                             "when the request names a zone")},
       {"resolved_from", resolvedFromSchema()}},
      {"current_time", "timestamp"});
}

json::Value convertTimeOutput() {
  auto side = objectSchema(
      {{"timezone", typeSchema("string", "the zone, by its IANA name or fixed offset")},
       {"datetime", typeSchema("string",
                               "the local date and time there, RFC 3339 with the UTC offset (Z "
                               "at UTC)")},
       {"utc_offset",
        typeSchema("string", "the zone's offset from UTC at that instant, +HH:MM or -HH:MM")},
       {"is_dst", typeSchema("boolean", "whether daylight saving time is in effect there then")},
       {"resolved_from", resolvedFromSchema()}},
      {"timezone", "datetime", "utc_offset", "is_dst"});
  return objectSchema(
      {{"source", described(side, "the time as given, in the source zone")},
       {"target", described(side, "the same instant in the target zone")},
       {"time_difference", typeSchema("string",
                                      "the target's offset minus the source's, in hours: +9h, "
                                      "-5.5h, +5.75h, +0h")}},
      {"source", "target", "time_difference"});
}

json::Value subscribeOutput() {
  return objectSchema(
      {{"stream_id",
        typeSchema("string", "a name for the subscription, from the time it was made")},
       {"sse_url", typeSchema("string",
                              "the Server-Sent Events stream to open (GET): it sends a "
                              "time_update event every interval seconds")},
       {"interval", typeSchema("integer", "seconds between updates")},
       {"format",
        typeSchema("string", "the strftime-style layout of the updates; empty for RFC 3339")},
       {"description", typeSchema("string", "what to do with the address, for people, in Chinese")},
       {"timezone", typeSchema("string",
                               "the zone of the updates, by its IANA name or fixed offset; "
                               "present only when the request names a zone")},
       {"resolved_from", resolvedFromSchema()}},
      {"stream_id", "sse_url", "interval", "format", "description"});
}

OperationOutcome runGetCurrentTime(const json::Value& data, const OperationContext&) {
  return handleGetCurrentTimeRequest(data);
}
OperationOutcome runConvertTime(const json::Value& data, const OperationContext&) {
  return handleConvertTimeRequest(data);
}
OperationOutcome runAddTime(const json::Value& data, const OperationContext&) {
  return handleAddTimeRequest(data);
}
OperationOutcome runTimeDifference(const json::Value& data, const OperationContext&) {
  return handleTimeDifferenceRequest(data);
}
OperationOutcome runZoneInfo(const json::Value& data, const OperationContext&) {
  return handleZoneInfoRequest(data);
}
OperationOutcome runListTimezones(const json::Value& data, const OperationContext&) {
  return handleListTimezonesRequest(data);
}
OperationOutcome runSubscribe(const json::Value& data, const OperationContext& context) {
  return handleSubscribeTimeStreamRequest(data, context.StreamHost);
}

// The holiday and working-day operations.
constexpr std::string_view kCountryHelp =
    "ISO 3166-1 code of the country whose working days are counted: CN (the default) by the "
    "State Council's holiday arrangements; any other code counts Monday to Friday, knowing no "
    "holidays there";
constexpr std::string_view kDateHelp =
    "YYYY-MM-DD such as 2027-02-14 (also 2027/2/14, 2027年2月14日; a time of day after the date "
    "is ignored), or today, tomorrow, yesterday (in China's time for CN)";
constexpr Argument kChineseHolidaysArguments[] = {
    {"year", ArgumentType::kInteger, true, "the year, such as 2027 (1-9999)"},
};
constexpr Argument kIsWorkdayArguments[] = {
    {"date", ArgumentType::kString, true, kDateHelp},
    {"country", ArgumentType::kString, false, kCountryHelp},
};
constexpr Argument kAddWorkdaysArguments[] = {
    {"date", ArgumentType::kString, true, kDateHelp},
    {"days", ArgumentType::kInteger, true,
     "working days to add: 5 (the fifth working day after date, which is not counted itself), "
     "-3 (back), 0 (date itself)"},
    {"country", ArgumentType::kString, false, kCountryHelp},
};
constexpr Argument kCountWorkdaysArguments[] = {
    {"start", ArgumentType::kString, true,
     "the first day counted (counted itself): 2027-02-01; the same forms as end"},
    {"end", ArgumentType::kString, true,
     "the day the count stops at, not counted itself ([start, end)): 2027-02-15 (also "
     "2027/2/15, 2027年2月15日; a time of day after the date is ignored), or today, tomorrow, "
     "yesterday (in China's time for CN)"},
    {"country", ArgumentType::kString, false, kCountryHelp},
};

OperationOutcome runChineseHolidays(const json::Value& data, const OperationContext&) {
  return handleChineseHolidaysRequest(data);
}
OperationOutcome runIsWorkday(const json::Value& data, const OperationContext&) {
  return handleIsWorkdayRequest(data);
}
OperationOutcome runAddWorkdays(const json::Value& data, const OperationContext&) {
  return handleAddWorkdaysRequest(data);
}
OperationOutcome runCountWorkdays(const json::Value& data, const OperationContext&) {
  return handleCountWorkdaysRequest(data);
}

// The Chinese calendar operations.
constexpr Argument kChineseDateArguments[] = {
    {"date", ArgumentType::kString, false,
     "the Gregorian date asked about: 2027-01-04 (also 2027/1/4, 2027年1月4日), or today, "
     "tomorrow, yesterday in timezone"},
    {"time", ArgumentType::kString, false,
     "a time whose date in timezone is asked about, in the forms the other tools take: "
     "2027-01-04 23:30, 2027-01-04T23:30:00-08:00, 12:00 (today there); now when date, time "
     "and lunar are all absent"},
    {"timezone", ArgumentType::kString, false,
     "IANA time zone name such as Asia/Shanghai, a fixed UTC offset such as +08:00, or a city, "
     "country or common name (Beijing, 北京, India, 中国标准时间, JST, UTC+8), that a "
     "time (and today) is read in; the server's own zone when absent"},
    {"lunar",
     ArgumentType::kObject,
     false,
     "a lunar date to find the Gregorian date of, instead: {\"year\": 2026, \"month\": 11, "
     "\"day\": 27} is 2027-01-04; {\"year\": 2023, \"month\": 2, \"day\": 1, "
     "\"leap_month\": true} (闰二月初一) is 2023-03-22",
     {},
     lunarDateArgumentSchema},
};
constexpr Argument kSolarTermsArguments[] = {
    {"year", ArgumentType::kInteger, true, "the Gregorian year, 1900-2100: 2027"},
    {"timezone", ArgumentType::kString, false,
     "IANA time zone name such as Europe/London, a fixed UTC offset, or a city, country or common "
     "name (Beijing, 北京, JST), that the instants and "
     "dates are told in; Asia/Shanghai when absent"},
};

OperationOutcome runChineseDate(const json::Value& data, const OperationContext&) {
  return handleChineseDateRequest(data);
}
OperationOutcome runSolarTerms(const json::Value& data, const OperationContext&) {
  return handleSolarTermsRequest(data);
}

constexpr Operation kOperations[] = {
    {"get_current_time", "Current time",
     "Returns the current time, in the server's zone or a named IANA zone, as RFC 3339 or by a "
     "strftime-style layout.",
     kGetCurrentTimeArguments, currentTimeOutput, runGetCurrentTime},
    {"convert_time", "Convert a time between zones",
     "Converts a time in one IANA time zone to the same instant in another, with both UTC "
     "offsets and the difference between them.",
     kConvertTimeArguments, convertTimeOutput, runConvertTime},
    {"subscribe_time_stream", "Subscribe to a time stream",
     "Returns the address of a Server-Sent Events stream that sends the current time every "
     "interval seconds.",
     kSubscribeArguments, subscribeOutput, runSubscribe, true},
    {"add_time", "Add a duration to a time",
     "Adds a duration to a time, as TC39 Temporal's ZonedDateTime.add does: years and months on "
     "the calendar (Jan 31 + P1M = Feb 28), then weeks and days on the wall clock (P1D across a "
     "change to daylight saving time is 23 hours), then hours, minutes and seconds as exact "
     "elapsed time (PT24H is always 24 hours). A negative duration (-P1M) subtracts.",
     kAddTimeArguments, addTimeSchema, runAddTime},
    {"time_difference", "Difference between two times",
     "Tells how long it is from start to end (each now when absent), as TC39 Temporal's "
     "ZonedDateTime.until counts it in the zone: whole calendar units on the wall clock first, "
     "then exact time, so a day across a change of daylight saving time is one day; negative "
     "when end is earlier. Rounds as Temporal does when smallest_unit is given.",
     kTimeDifferenceArguments, timeDifferenceSchema, runTimeDifference},
    {"zone_info", "Time zone details",
     "Tells what a time zone says at an instant (now by default): its UTC offset, abbreviation "
     "and daylight saving time, how long that local day is and when it starts, the changes of "
     "offset just before and after (when daylight saving time starts or ends), and the version "
     "of the time zone database.",
     kZoneInfoArguments, zoneInfoSchema, runZoneInfo},
    {"list_timezones", "List time zones",
     "Lists the IANA time zone names the other tools take, with each zone's UTC offset, "
     "abbreviation and daylight saving time now; a query keeps the names that hold it.",
     kListTimezonesArguments, timezoneListSchema, runListTimezones},
    {"chinese_holidays", "Chinese public holidays of a year",
     "Lists China's public holidays of a year as the State Council announced them (2007 on): "
     "each holiday's days off, which of them are statutory holidays (法定节假日, paid at three "
     "times) and which are weekdays moved by a swap (调休), the make-up working days (调休上班) "
     "and the notice; and apart, the traditional festivals that are not days off (元宵, 七夕, "
     "重阳, 腊八, 除夕 when not off). Example: 2027 gives 春节 2027-02-05 to 02-13 with make-up "
     "working days 01-31 and 02-14. A year not yet announced says so and lists no holiday.",
     kChineseHolidaysArguments, chineseHolidaysSchema, runChineseHolidays},
    {"is_workday", "Is a date a working day",
     "Tells whether a date is a working day: in China (the default) by the State Council's "
     "arrangement, so a make-up Sunday such as 2027-02-14 is a working day and 2027-10-04 is "
     "not; elsewhere Monday to Friday. A year not yet announced is counted by weekends only "
     "and says so (arrangement_known false).",
     kIsWorkdayArguments, isWorkdaySchema, runIsWorkday},
    {"add_workdays", "Add working days to a date",
     "Finds the working day a number of working days after a date (before it when negative), "
     "the date itself not counted: 2027-02-04 plus 1 working day is 2027-02-14, a make-up "
     "Sunday after 春节. China by the announced arrangements, elsewhere Monday to Friday; "
     "years not yet announced count weekends only and say so.",
     kAddWorkdaysArguments, addWorkdaysSchema, runAddWorkdays},
    {"count_workdays", "Count working days between dates",
     "Counts the working days from start up to end, half open: [start, end), start counted "
     "and end not (2027-02-01 to 2027-02-15 is 5 working days in China: 02-01 to 02-04 and the "
     "make-up Sunday 02-14). Negative when end is "
     "before start. China by the announced arrangements, elsewhere Monday to Friday; years "
     "not yet announced count weekends only and say so.",
     kCountWorkdaysArguments, countWorkdaysSchema, runCountWorkdays},
    {"chinese_date", "Chinese lunar calendar date",
     "Gives one day in both calendars: the Gregorian date and weekday, and the Chinese "
     "(lunar) date by the calendar's definition (GB/T 33661-2017), 1900-2100: lunar year, month "
     "(with leap_month and Temporal's month code, M02L), day, their names (冬月廿七; the "
     "eleventh month is also 十一月), the stems and branches (干支) of year, month and day, the "
     "zodiac (生肖), the solar term that begins that day and the next, and the festivals (春节, "
     "元宵节, 清明节, 端午节, 七夕节, 中秋节, 重阳节, 腊八节, 除夕). Example: 2027-01-04 is lunar "
     "2026, 冬月廿七, 丙午 year, Horse; 2027-02-06 is 正月初一 (春节). A time takes its date in "
     "timezone (the server's own by default); the calendar itself counts its days in UTC+8 "
     "(Beijing's local mean time in 1912-1928, as those years were promulgated). Given lunar "
     "instead, answers the same for the Gregorian date of that lunar date; a leap month the "
     "year lacks fails.",
     kChineseDateArguments, chineseDateSchema, runChineseDate},
    {"solar_terms", "Solar terms of a year",
     "Lists the 24 solar terms (节气) that begin in a Gregorian year (1900-2100), in order from "
     "小寒 in January to 冬至 in December: each name in Chinese and English, the Sun's apparent "
     "longitude (315 for 立春, 0 for 春分), the instant to the second and its date, in "
     "Asia/Shanghai unless a zone is named. Example: 2027's 立春 (Beginning of Spring) begins "
     "2027-02-04 about 09:46 +08:00.",
     kSolarTermsArguments, solarTermsSchema, runSolarTerms},
};
static_assert(std::size(kOperations) <= metrics::kOperations, "every operation is counted");

std::atomic<bool> resultsUnwritable{false};

}  // namespace

std::span<const Operation> operationTable() { return kOperations; }

const Operation* findOperation(std::string_view name) {
  for (const auto& operation : kOperations) {
    if (operation.Name == name) {
      return &operation;
    }
  }
  return nullptr;
}

json::Value inputSchema(const Operation& operation) {
  json::Object properties;
  json::Array required;
  for (const auto& argument : operation.Arguments) {
    auto type = argument.Type == ArgumentType::kString ? "string" : "integer";
    json::Object property{{"type", type}, {"description", std::string(argument.Description)}};
    if (argument.Type == ArgumentType::kObject) {
      property = std::get<json::Object>(described(argument.Members(), argument.Description).Held);
    }
    if (!argument.Choices.empty()) {
      json::Array choices;
      for (auto choice : argument.Choices) {
        choices.emplace_back(std::string(choice));
      }
      property.emplace("enum", std::move(choices));
    }
    properties.emplace(argument.Name, std::move(property));
    if (argument.Required) {
      required.emplace_back(std::string(argument.Name));
    }
  }
  return objectSchema(std::move(properties), std::move(required));
}

namespace {

// The forms an argument of `operation` takes, as its input schema gives them.
std::string expectedForms(const Operation& operation, std::string_view argument) {
  for (const auto& a : operation.Arguments) {
    if (a.Name != argument) {
      continue;
    }
    if (a.Choices.empty()) {
      return std::string(a.Description);
    }
    std::string out = "one of ";
    for (std::size_t i = 0; i < a.Choices.size(); ++i) {
      out += (i == 0 ? "" : ", ") + std::string(a.Choices[i]);
    }
    return out;
  }
  return {};
}

}  // namespace

OperationOutcome runOperation(const Operation& operation, const json::Value& data,
                              const OperationContext& context) {
  auto outcome = operation.Run(data, context);
  if (outcome.Hint) {
    if (const auto* object = data.AsObject()) {
      fillHintValue(*outcome.Hint, *object);
    }
    if (outcome.Hint->Expected.empty()) {
      outcome.Hint->Expected = expectedForms(operation, outcome.Hint->Argument);
    }
  }
  if (resultsUnwritable.load(std::memory_order_relaxed) && outcome.Success) {
    if (auto* result = std::get_if<json::Object>(&outcome.Result.Held)) {
      result->insert_or_assign("unwritable", std::numeric_limits<double>::quiet_NaN());
    }
  }
  return outcome;
}

void countOutcome(const Operation& operation, bool success) {
  metrics::countOperation(static_cast<std::size_t>(&operation - kOperations), success);
}

void setResultsUnwritable(bool unwritable) { resultsUnwritable.store(unwritable); }

}  // namespace quenlo
