#include "operations/temporal_relative_rounding.hpp"

#include <algorithm>

#include "operations/temporal_rounding.hpp"

namespace quenlo {
namespace {

// InternalDurationSign.
int internalSign(const InternalDuration& d) {
  for (auto v : {d.Date.Years, d.Date.Months, d.Date.Weeks, d.Date.Days}) {
    if (v != 0) {
      return signOf(v);
    }
  }
  return signOf(d.Time);
}

// A Duration Nudge Result Record.
struct Nudge {
  InternalDuration Duration;
  std::int64_t NudgedEpoch = 0;
  bool DidExpand = false;
};

// What ComputeNudgeWindow returns: the counts R1 and R2 of the unit and where they land.
struct Window {
  std::int64_t R1 = 0;
  std::int64_t R2 = 0;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  DateDuration StartDuration;
  DateDuration EndDuration;
};

// ComputeNudgeWindow. The additional shift moves the window one unit on for days and weeks too,
// not only for years and months: without it an end that lies beyond the window (the second of a
// repeated hour, a day later on the wall clock) has no window to round in, where Temporal's text
// asserts that it has one.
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

// Not a step of Temporal's: a window whose end is its start, because the calendar day after the
// start was skipped, gets the next unit's end. Both counts name the same instant there, and the
// count kept is the start's, the one the unrounded difference has.
Window widenedWindow(int sign, Window w, const DateTime& dt, const zones::NamedZone& zone,
                     Unit unit) {
  w.R2 += sign;
  auto& e = w.EndDuration;
  (unit == Unit::kYear    ? e.Years
   : unit == Unit::kMonth ? e.Months
   : unit == Unit::kWeek  ? e.Weeks
                          : e.Days) += sign;
  w.End = instantOf(zone, addDate(dt.Date, e), dt);
  return w;
}

// NudgeToCalendarUnit, increment 1.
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

// NudgeToZonedTime, increment 1. The day span is to the next calendar day with a length: where a
// zone skipped the day ahead, Temporal's text asserts a span of the duration's sign, which a
// skipped day (no length) does not have.
Nudge nudgeToZonedTime(int sign, const InternalDuration& d, const DateTime& dt,
                       const zones::NamedZone& zone, Unit unit, RoundingMode mode) {
  auto start = addDate(dt.Date, d.Date);
  auto startEpoch = instantOf(zone, start, dt);
  // Kiritimati skipped 1994-12-31: there the day after 12-30 begins where 12-30 ended.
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

// BubbleRelativeDuration.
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

}  // namespace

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

}  // namespace quenlo
