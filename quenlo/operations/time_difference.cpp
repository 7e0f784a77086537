#include "operations/time_difference.hpp"

#include <absl/time/civil_time.h>

#include <algorithm>
#include <string>
#include <utility>

#include "log/logger.hpp"
#include "operations/calendar_date.hpp"
#include "operations/json_schema.hpp"
#include "operations/time_answer.hpp"
#include "operations/time_arguments.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kDifferenceSucceeded = "时间差计算成功";
constexpr std::string_view kDifferenceFailedPrefix = "时间差计算失败: ";

// The steps below follow Temporal's abstract operations of the same names, in whole seconds.

struct DateDuration {
  std::int64_t Years = 0;
  std::int64_t Months = 0;
  std::int64_t Weeks = 0;
  std::int64_t Days = 0;
};
struct InternalDuration {
  DateDuration Date;
  std::int64_t Time = 0;  // seconds
};
struct DateTime {
  absl::CivilDay Date;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

int signOf(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

DateTime dateTimeOf(const zones::NamedZone& zone, std::int64_t instant) {
  auto tm = zone.Calendar(instant);
  return {absl::CivilDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, tm.tm_min,
          tm.tm_sec};
}

std::int64_t secondsOfDay(const DateTime& dt) {
  return std::int64_t{dt.Hour} * 3600 + std::int64_t{dt.Minute} * 60 + dt.Second;
}

// GetEpochNanosecondsFor with "compatible".
std::int64_t instantOf(const zones::NamedZone& zone, absl::CivilDay date, const DateTime& time) {
  return zone.Resolve(date.year(), date.month(), date.day(), time.Hour, time.Minute, time.Second)
      .Compatible();
}

// CalendarDateAdd for the ISO calendar with "constrain".
absl::CivilDay addDate(absl::CivilDay date, const DateDuration& d) {
  auto [year, month] = balanceYearMonth(date.year() + d.Years, date.month() + d.Months);
  return constrainedDate(year, month, date.day()) + (d.Weeks * 7 + d.Days);
}

bool compareSurpasses(int sign, std::int64_t year, std::int64_t month, std::int64_t day,
                      absl::CivilDay target) {
  if (year != target.year()) {
    return sign * (year - target.year()) > 0;
  }
  if (month != target.month()) {
    return sign * (month - target.month()) > 0;
  }
  if (day != target.day()) {
    return sign * (day - target.day()) > 0;
  }
  return false;
}

bool dateSurpasses(int sign, absl::CivilDay base, absl::CivilDay target, const DateDuration& d) {
  auto y0 = base.year() + d.Years;
  if (compareSurpasses(sign, y0, base.month(), base.day(), target)) {
    return true;
  }
  auto [year, month] = balanceYearMonth(y0, base.month() + d.Months);
  if (d.Months != 0 && compareSurpasses(sign, year, month, base.day(), target)) {
    return true;
  }
  if (d.Weeks == 0 && d.Days == 0) {
    return false;
  }
  auto regulated = constrainedDate(year, month, base.day());
  auto balanced = regulated + (7 * d.Weeks + d.Days);
  return compareSurpasses(sign, balanced.year(), balanced.month(), balanced.day(), target);
}

// The largest count, in the direction of `sign`, that does not surpass the target: from an
// estimate, then step by step (a step or two at most).
template <class Surpasses>
std::int64_t largestNotSurpassing(int sign, std::int64_t estimate, Surpasses surpasses) {
  if (signOf(estimate) == -sign) {
    estimate = 0;
  }
  while (estimate != 0 && surpasses(estimate)) {
    estimate -= sign;
  }
  while (!surpasses(estimate + sign)) {
    estimate += sign;
  }
  return estimate;
}

DateDuration dateUntil(absl::CivilDay one, absl::CivilDay two, Unit largest) {
  if (one == two) {
    return {};
  }
  int sign = two > one ? 1 : -1;
  DateDuration d;
  if (largest == Unit::kYear) {
    d.Years = largestNotSurpassing(sign, two.year() - one.year(), [&](std::int64_t years) {
      return dateSurpasses(sign, one, two, {years, 0, 0, 0});
    });
  }
  if (largest == Unit::kYear || largest == Unit::kMonth) {
    auto estimate = (two.year() - one.year() - d.Years) * 12 + (two.month() - one.month());
    d.Months = largestNotSurpassing(sign, estimate, [&](std::int64_t months) {
      return dateSurpasses(sign, one, two, {d.Years, months, 0, 0});
    });
  }
  auto [year, month] = balanceYearMonth(one.year() + d.Years, one.month() + d.Months);
  auto regulated = constrainedDate(year, month, one.day());
  if (largest == Unit::kWeek) {
    d.Weeks = largestNotSurpassing(sign, (two - regulated) / 7, [&](std::int64_t weeks) {
      return dateSurpasses(sign, one, two, {d.Years, d.Months, weeks, 0});
    });
  }
  d.Days = largestNotSurpassing(sign, two - (regulated + 7 * d.Weeks), [&](std::int64_t days) {
    return dateSurpasses(sign, one, two, {d.Years, d.Months, d.Weeks, days});
  });
  return d;
}

InternalDuration differenceZoned(const zones::NamedZone& zone, std::int64_t ns1, std::int64_t ns2,
                                 Unit largest) {
  if (ns1 == ns2) {
    return {};
  }
  auto start = dateTimeOf(zone, ns1);
  auto end = dateTimeOf(zone, ns2);
  if (start.Date == end.Date) {
    return {{}, ns2 - ns1};
  }
  int sign = ns2 - ns1 < 0 ? 1 : -1;
  int maxDayCorrection = sign == -1 ? 2 : 1;
  int dayCorrection = 0;
  auto time = secondsOfDay(end) - secondsOfDay(start);
  if (signOf(time) == sign) {
    ++dayCorrection;
  }
  absl::CivilDay intermediate = end.Date;
  for (bool success = false; dayCorrection <= maxDayCorrection && !success; ++dayCorrection) {
    intermediate = end.Date + std::int64_t{dayCorrection} * sign;
    time = ns2 - instantOf(zone, intermediate, start);
    success = sign != signOf(time);
  }
  auto dateLargest = std::min(largest, Unit::kDay);  // the larger of the two
  return {dateUntil(start.Date, intermediate, dateLargest), time};
}

enum class Unsigned { kZero, kInfinity, kHalfZero, kHalfInfinity, kHalfEven };

Unsigned unsignedMode(RoundingMode mode, bool negative) {
  switch (mode) {
    case RoundingMode::kCeil: return negative ? Unsigned::kZero : Unsigned::kInfinity;
    case RoundingMode::kFloor: return negative ? Unsigned::kInfinity : Unsigned::kZero;
    case RoundingMode::kExpand: return Unsigned::kInfinity;
    case RoundingMode::kTrunc: return Unsigned::kZero;
    case RoundingMode::kHalfCeil: return negative ? Unsigned::kHalfZero : Unsigned::kHalfInfinity;
    case RoundingMode::kHalfFloor: return negative ? Unsigned::kHalfInfinity : Unsigned::kHalfZero;
    case RoundingMode::kHalfExpand: return Unsigned::kHalfInfinity;
    case RoundingMode::kHalfTrunc: return Unsigned::kHalfZero;
    case RoundingMode::kHalfEven: return Unsigned::kHalfEven;
  }
  return Unsigned::kZero;
}

// ApplyUnsignedRoundingMode for a value r1 + num/den (0 <= num < den) between r1 and r1 + 1:
// whether it goes to r1 + 1.
bool roundsUp(std::int64_t r1, std::int64_t num, std::int64_t den, Unsigned mode) {
  if (num == 0) {
    return false;
  }
  switch (mode) {
    case Unsigned::kZero: return false;
    case Unsigned::kInfinity: return true;
    default: break;
  }
  // num/den against one half, without division.
  auto twice = 2 * num;
  if (twice < den) {
    return false;
  }
  if (twice > den) {
    return true;
  }
  switch (mode) {
    case Unsigned::kHalfZero: return false;
    case Unsigned::kHalfInfinity: return true;
    default: return r1 % 2 != 0;  // half to even
  }
}

// RoundNumberToIncrement for whole seconds.
std::int64_t roundToIncrement(std::int64_t x, std::int64_t increment, RoundingMode mode) {
  bool negative = x < 0;
  auto magnitude = negative ? -x : x;
  auto r1 = magnitude / increment;
  auto rest = magnitude % increment;
  auto rounded = roundsUp(r1, rest, increment, unsignedMode(mode, negative)) ? r1 + 1 : r1;
  return (negative ? -rounded : rounded) * increment;
}

std::int64_t unitSeconds(Unit unit) {
  switch (unit) {
    case Unit::kHour: return 3600;
    case Unit::kMinute: return 60;
    default: return 1;
  }
}

int internalSign(const InternalDuration& d) {
  for (auto v : {d.Date.Years, d.Date.Months, d.Date.Weeks, d.Date.Days}) {
    if (v != 0) {
      return signOf(v);
    }
  }
  return signOf(d.Time);
}

struct Nudge {
  InternalDuration Duration;
  std::int64_t NudgedEpoch = 0;
  bool DidExpand = false;
};

struct Window {
  std::int64_t R1 = 0;
  std::int64_t R2 = 0;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  DateDuration StartDuration;
  DateDuration EndDuration;
};

Window nudgeWindow(int sign, const InternalDuration& d, std::int64_t origin, const DateTime& dt,
                   const zones::NamedZone& zone, Unit unit, bool additionalShift) {
  Window w;
  const auto& date = d.Date;
  auto shift = additionalShift ? sign : 0;
  switch (unit) {
    case Unit::kYear:
      w.R1 = date.Years + shift;
      w.R2 = w.R1 + sign;
      w.StartDuration = {w.R1, 0, 0, 0};
      w.EndDuration = {w.R2, 0, 0, 0};
      break;
    case Unit::kMonth:
      w.R1 = date.Months + shift;
      w.R2 = w.R1 + sign;
      w.StartDuration = {date.Years, w.R1, 0, 0};
      w.EndDuration = {date.Years, w.R2, 0, 0};
      break;
    case Unit::kWeek: {
      auto weeksStart = addDate(dt.Date, {date.Years, date.Months, 0, 0});
      auto weeksEnd = weeksStart + date.Days;
      auto until = dateUntil(weeksStart, weeksEnd, Unit::kWeek);
      w.R1 = date.Weeks + until.Weeks + shift;
      w.R2 = w.R1 + sign;
      w.StartDuration = {date.Years, date.Months, w.R1, 0};
      w.EndDuration = {date.Years, date.Months, w.R2, 0};
      break;
    }
    default:
      w.R1 = date.Days + shift;
      w.R2 = w.R1 + sign;
      w.StartDuration = {date.Years, date.Months, date.Weeks, w.R1};
      w.EndDuration = {date.Years, date.Months, date.Weeks, w.R2};
      break;
  }
  // No date to add is the origin itself, even where its wall-clock time would resolve to
  // another instant (the second of a repeated hour).
  const auto& sd = w.StartDuration;
  bool none = sd.Years == 0 && sd.Months == 0 && sd.Weeks == 0 && sd.Days == 0;
  w.Start = none ? origin : instantOf(zone, addDate(dt.Date, w.StartDuration), dt);
  w.End = instantOf(zone, addDate(dt.Date, w.EndDuration), dt);
  return w;
}

Window widenedWindow(int sign, Window w, const DateTime& dt, const zones::NamedZone& zone,
                     Unit unit) {
  w.R2 += sign;
  auto& e = w.EndDuration;
  (unit == Unit::kYear ? e.Years : unit == Unit::kMonth ? e.Months : unit == Unit::kWeek ? e.Weeks : e.Days) += sign;
  w.End = instantOf(zone, addDate(dt.Date, e), dt);
  return w;
}

Nudge nudgeToCalendarUnit(int sign, const InternalDuration& d, std::int64_t origin,
                          std::int64_t dest, const DateTime& dt, const zones::NamedZone& zone,
                          Unit unit, RoundingMode mode) {
  bool didExpand = false;
  auto w = nudgeWindow(sign, d, origin, dt, zone, unit, false);
  if (w.End == w.Start) {
    // The unit after the duration was skipped (Apia's 2011-12-30): its end is where it starts,
    // so the window closes one unit further. Its start stays where the duration's own count is.
    w = widenedWindow(sign, w, dt, zone, unit);
  }
  bool inside = sign == 1 ? (w.Start <= dest && dest <= w.End) : (w.End <= dest && dest <= w.Start);
  if (!inside) {
    w = nudgeWindow(sign, d, origin, dt, zone, unit, true);
    didExpand = true;
  }
  auto num = dest - w.Start;
  auto den = w.End - w.Start;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  bool up = num == den || roundsUp(w.R1 < 0 ? -w.R1 : w.R1, num, den, unsignedMode(mode, sign < 0));
  if (up) {
    return {{w.EndDuration, 0}, w.End, true};
  }
  return {{w.StartDuration, 0}, w.Start, didExpand};
}

Nudge nudgeToZonedTime(int sign, const InternalDuration& d, const DateTime& dt,
                       const zones::NamedZone& zone, Unit unit, RoundingMode mode) {
  auto start = addDate(dt.Date, d.Date);
  auto startEpoch = instantOf(zone, start, dt);
  // The day ahead is the next calendar day that has a length: a zone that skipped a whole day
  // (Kiritimati 1994-12-31) makes the day after the skip begin where the day before it ended.
  std::int64_t days = 1;
  auto endEpoch = instantOf(zone, start + sign, dt);
  while (signOf(endEpoch - startEpoch) != sign && days < 3) {
    ++days;
    endEpoch = instantOf(zone, start + days * sign, dt);
  }
  auto daySpan = endEpoch - startEpoch;
  auto length = unitSeconds(unit);
  auto rounded = roundToIncrement(d.Time, length, mode);
  auto beyond = rounded - daySpan;
  Nudge n;
  std::int64_t dayDelta = 0;
  if (signOf(beyond) != -sign) {
    n.DidExpand = true;
    dayDelta = days * sign;
    rounded = roundToIncrement(beyond, length, mode);
    n.NudgedEpoch = endEpoch + rounded;
  } else {
    n.NudgedEpoch = startEpoch + rounded;
  }
  n.Duration = {{d.Date.Years, d.Date.Months, d.Date.Weeks, d.Date.Days + dayDelta}, rounded};
  return n;
}

InternalDuration bubble(int sign, InternalDuration d, std::int64_t nudged, const DateTime& dt,
                        const zones::NamedZone& zone, Unit largest, Unit smallest) {
  if (smallest == largest) {
    return d;
  }
  for (auto index = static_cast<int>(smallest) - 1; index >= static_cast<int>(largest); --index) {
    auto unit = static_cast<Unit>(index);
    if (unit == Unit::kWeek && largest != Unit::kWeek) {
      continue;
    }
    DateDuration end;
    if (unit == Unit::kYear) {
      end = {d.Date.Years + sign, 0, 0, 0};
    } else if (unit == Unit::kMonth) {
      end = {d.Date.Years, d.Date.Months + sign, 0, 0};
    } else {
      end = {d.Date.Years, d.Date.Months, d.Date.Weeks + sign, 0};
    }
    auto endEpoch = instantOf(zone, addDate(dt.Date, end), dt);
    if (signOf(nudged - endEpoch) == -sign) {
      break;
    }
    d = {end, 0};
  }
  return d;
}

InternalDuration roundRelative(InternalDuration d, std::int64_t origin, std::int64_t dest,
                               const DateTime& dt, const zones::NamedZone& zone, Unit largest,
                               Unit smallest, RoundingMode mode) {
  bool irregular = smallest <= Unit::kDay;  // a calendar unit, or a day of a zone
  int sign = internalSign(d) < 0 ? -1 : 1;
  auto nudge = irregular ? nudgeToCalendarUnit(sign, d, origin, dest, dt, zone, smallest, mode)
                         : nudgeToZonedTime(sign, d, dt, zone, smallest, mode);
  d = nudge.Duration;
  if (nudge.DidExpand && smallest != Unit::kWeek) {
    d = bubble(sign, d, nudge.NudgedEpoch, dt, zone, largest, std::min(smallest, Unit::kDay));
  }
  return d;
}

// TemporalDurationFromInternal: the time balanced up to `largest` (hours when the largest unit
// is one of the calendar's).
Duration toDuration(const InternalDuration& d, Unit largest) {
  Duration out{d.Date.Years, d.Date.Months, d.Date.Weeks, d.Date.Days, 0, 0, 0};
  auto magnitude = d.Time < 0 ? -d.Time : d.Time;
  auto sign = d.Time < 0 ? -1 : 1;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = magnitude;
  if (largest <= Unit::kMinute) {
    minutes = seconds / 60;
    seconds %= 60;
  }
  if (largest <= Unit::kHour) {
    hours = minutes / 60;
    minutes %= 60;
  }
  out.Hours = hours * sign;
  out.Minutes = minutes * sign;
  out.Seconds = seconds * sign;
  return out;
}

std::optional<Unit> unitNamed(std::string_view name) {
  struct Named {
    std::string_view Plural;
    std::string_view Singular;
    Unit Value;
  };
  constexpr Named kUnits[] = {
      {"years", "year", Unit::kYear},       {"months", "month", Unit::kMonth},
      {"weeks", "week", Unit::kWeek},       {"days", "day", Unit::kDay},
      {"hours", "hour", Unit::kHour},       {"minutes", "minute", Unit::kMinute},
      {"seconds", "second", Unit::kSecond},
  };
  for (const auto& u : kUnits) {
    if (name == u.Plural || name == u.Singular) {
      return u.Value;
    }
  }
  return std::nullopt;
}

std::optional<RoundingMode> modeNamed(std::string_view name) {
  constexpr std::pair<std::string_view, RoundingMode> kModes[] = {
      {"ceil", RoundingMode::kCeil},
      {"floor", RoundingMode::kFloor},
      {"expand", RoundingMode::kExpand},
      {"trunc", RoundingMode::kTrunc},
      {"halfCeil", RoundingMode::kHalfCeil},
      {"halfFloor", RoundingMode::kHalfFloor},
      {"halfExpand", RoundingMode::kHalfExpand},
      {"halfTrunc", RoundingMode::kHalfTrunc},
      {"halfEven", RoundingMode::kHalfEven},
  };
  for (const auto& [n, mode] : kModes) {
    if (name == n) {
      return mode;
    }
  }
  return std::nullopt;
}

// The options as Temporal's GetDifferenceSettings reads them, but for the largest unit's
// default: days (or the smallest unit, when larger).
boost::system::result<DifferenceSettings> readSettings(const json::Object& data) {
  auto option = [&](std::string_view key) -> boost::system::result<const std::string*> {
    auto it = data.find(key);
    if (it == data.end()) {
      return nullptr;
    }
    const auto* text = it->second.AsString();
    if (text == nullptr) {
      return make_error_code(Errc::kInvalidOption);
    }
    return text;
  };
  auto largestText = option("largest_unit");
  auto smallestText = option("smallest_unit");
  auto modeText = option("rounding_mode");
  if (!largestText || !smallestText || !modeText) {
    return make_error_code(Errc::kInvalidOption);
  }
  DifferenceSettings s;
  if (*smallestText != nullptr) {
    s.Smallest = unitNamed(**smallestText);
    if (!s.Smallest) {
      return make_error_code(Errc::kInvalidOption);
    }
  }
  if (*modeText != nullptr) {
    auto mode = modeNamed(**modeText);
    if (!mode) {
      return make_error_code(Errc::kInvalidOption);
    }
    s.Mode = *mode;
  }
  auto smallest = s.Smallest.value_or(Unit::kSecond);
  if (*largestText == nullptr) {
    s.Largest = std::min(Unit::kDay, smallest);
  } else if (**largestText == "auto") {
    s.Largest = std::min(Unit::kHour, smallest);
  } else {
    auto largest = unitNamed(**largestText);
    if (!largest) {
      return make_error_code(Errc::kInvalidOption);
    }
    s.Largest = *largest;
  }
  if (s.Largest > smallest) {
    return make_error_code(Errc::kInvalidOption);  // a largest unit smaller than the smallest
  }
  return s;
}

}  // namespace

boost::system::result<Duration> differenceOf(const zones::NamedZone& zone, std::int64_t start,
                                             std::int64_t end, const DifferenceSettings& settings) {
  if (settings.Largest >= Unit::kHour) {
    // DifferenceInstant: exact time, rounded in its own unit.
    auto time = end - start;
    if (settings.Smallest) {
      time = roundToIncrement(time, unitSeconds(*settings.Smallest), settings.Mode);
    }
    return toDuration({{}, time}, settings.Largest);
  }
  if (start == end) {
    return Duration{};
  }
  auto difference = differenceZoned(zone, start, end, settings.Largest);
  if (settings.Smallest) {
    difference = roundRelative(difference, start, end, dateTimeOf(zone, start), zone,
                               settings.Largest, *settings.Smallest, settings.Mode);
  }
  return toDuration(difference, Unit::kHour);
}

OperationOutcome handleTimeDifferenceRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理时间差计算请求", {log::text("start", textArgument(*object, "start")),
                                     log::text("end", textArgument(*object, "end")),
                                     log::text("timezone", textArgument(*object, "timezone"))});
  auto fail = [](const boost::system::error_code& ec) {
    return failedOutcome("时间差计算失败", kDifferenceFailedPrefix, ec);
  };
  auto zone = readZoneArgument(*object, "timezone");
  if (!zone) {
    return fail(zone.error());
  }
  auto settings = readSettings(*object);
  if (!settings) {
    return fail(settings.error());
  }
  const auto& z = *zone->Zone;
  auto start = readInstant(*object, "start", z, Disambiguation::kCompatible);
  if (!start) {
    return fail(start.error());
  }
  auto end = readInstant(*object, "end", z, Disambiguation::kCompatible);
  if (!end) {
    return fail(end.error());
  }
  auto d = differenceOf(z, *start, *end, *settings);
  if (!d) {
    return fail(d.error());
  }
  auto text = durationText(*d);
  logger.Info("时间差计算请求处理完成", {log::text("duration", text)});
  json::Object answer{{"start", timeAnswer(z, zone->Name, *start)},
                      {"end", timeAnswer(z, zone->Name, *end)},
                      {"duration", text},
                      {"years", d->Years},
                      {"months", d->Months},
                      {"weeks", d->Weeks},
                      {"days", d->Days},
                      {"hours", d->Hours},
                      {"minutes", d->Minutes},
                      {"seconds", d->Seconds},
                      {"total_seconds", *end - *start}};
  return {std::move(answer), std::string(kDifferenceSucceeded), true};
}

json::Value timeDifferenceSchema() {
  json::Object properties{{"start", timeAnswerSchema()},
                          {"end", timeAnswerSchema()},
                          {"duration", typeSchema("string")}};
  json::Array required{"start", "end", "duration"};
  for (const char* key :
       {"years", "months", "weeks", "days", "hours", "minutes", "seconds", "total_seconds"}) {
    properties.emplace(key, typeSchema("integer"));
    required.emplace_back(key);
  }
  return objectSchema(std::move(properties), std::move(required));
}

}  // namespace quenlo
