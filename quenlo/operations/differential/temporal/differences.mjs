// time_difference against Temporal's ZonedDateTime.until (temporal-polyfill), every largest and
// smallest unit and the nine rounding modes. Most pairs lie next to the zones' own changes of
// offset: both ends around one change, spans of one to three days that straddle a 23-, 25- or
// 23.5-hour day (or a skipped one), and spans from one change to a later or earlier one, in the
// zones' histories and in far years that only a zone's last rule reaches (2400-2500 and
// 9000-9998, on both sides of 2437, where Abseil's list of changes ends). The rest are random
// pairs as before: fixed offsets and UTC over 0001-9999, zones over 1900-2030. Options that
// Temporal refuses have a table of their own. Next to a skipped calendar day Temporal answers
// some differences with no answer or with a step of the polyfill's own; what stands in for it
// there is said below.
//
// The polyfill reads Node's own tz data, newer than the system's: a case whose zone Node does not
// know, or where the two give another offset at the start, the end or the days around them, or
// place a change within two days of either elsewhere, is set aside and counted.
// Usage: node differences.mjs TOOL [COUNT] [SEED]
import { Temporal } from "temporal-polyfill";
import {
  DAY, FIRST, LAST, answersOf, changeSource, comparisonArguments, evenCase, nearChange,
  offsetAt, randomSource, sameChangeNear, systemZones, zonedAt,
} from "./corpus.mjs";

const { tool, count, seed } = comparisonArguments(20000, 20270103);
const source = randomSource(seed);
const { random, pick, between } = source;
const zones = systemZones();
const changes = changeSource(source, zones);
const fixed = ["UTC", "+00:00", "+05:30", "-03:00", "+14:00", "-12:00"];
const units = ["years", "months", "weeks", "days", "hours", "minutes", "seconds"];
const modes = ["ceil", "floor", "expand", "trunc", "halfCeil", "halfFloor", "halfExpand",
               "halfTrunc", "halfEven"];
const spans = [3600, 86400, 30 * 86400, 400 * 86400, 20 * 366 * 86400];
const clamp = (t) => Math.min(Math.max(t, FIRST + DAY), LAST - DAY);

// Options Temporal takes: a smallest unit no larger than the largest. Next to a change, rounding
// to days and weeks is drawn more often: there a day's length is not 24 hours.
function options(near) {
  const at = random() < 0.1 ? 0 : between(0, units.length - 1);
  const largest = at === 0 && random() < 0.5 ? "auto" : units[at];
  const calendar = near && at <= 3 ? random() : 1;
  const smallest = calendar < 0.3 ? "days" : calendar < 0.4 && at <= 2 ? "weeks"
    : random() < 0.3 ? "-" : pick(units.slice(at));
  return { largest, smallest, mode: pick(modes) };
}

// A pair next to a change of offset, in either order: both ends around the change; one to three
// days apart in exact time, or on the wall clock (where the arithmetic meets 23-, 25- and
// 23.5-hour days, and repeated hours at both ends); or from one change to another.
function nearPair() {
  const [zone, at] = changes.draw();
  const anchor = changes.near(at);
  const days = (random() < 0.5 ? -1 : 1) * between(1, 3);
  let other;
  const shape = random();
  if (shape < 0.3) {
    other = changes.near(at);
  } else if (shape < 0.6) {
    other = anchor + days * DAY + between(-3 * 3600, 3 * 3600);
  } else if (shape < 0.85) {
    try {
      other = zonedAt(zone, anchor).add({ days }).epochMilliseconds / 1000;
    } catch {
      other = anchor + days * DAY;  // a wall-clock time in a gap of more than a day
    }
    other += between(-90, 90) * 60;
  } else {
    const later = changes.another(zone, at, 4);
    other = later === null ? anchor + between(-40, 40) * DAY : changes.near(later);
  }
  const [start, end] = random() < 0.5 ? [anchor, other] : [other, anchor];
  return { zone, start: clamp(start), end: clamp(end) };
}

function randomPair() {
  const { zone, start: first } = evenCase(source, zones, fixed, 0.2, 0.6);
  let start = first;
  const span = pick(spans);
  let end = start + between(-span, span);
  if (random() < 0.1) end = start + between(-3, 3) * 86400 + pick([0, 1800, -1800, 3600]);
  return { zone, start: clamp(start), end: clamp(end) };
}

const cases = [];
while (cases.length < count) {
  const near = random() < 0.6;
  cases.push({ ...(near ? nearPair() : randomPair()), ...options(near) });
}
// Options Temporal refuses (a largest unit smaller than the smallest, units and modes it does not
// know), each on a few pairs: quenlo must refuse them too.
const refusals = [
  ["hours", "days", "trunc"], ["days", "weeks", "halfExpand"], ["weeks", "months", "ceil"],
  ["months", "years", "floor"], ["minutes", "hours", "trunc"], ["seconds", "minutes", "expand"],
  ["auto", "-", "round"], ["days", "seconds", "HalfExpand"], ["fortnights", "-", "trunc"],
  ["Days", "-", "trunc"], ["days", "decades", "trunc"], ["days", "second", "nearest"],
];
for (const [largest, smallest, mode] of refusals) {
  for (let k = 0; k < 3; k++) {
    const pair = k === 0 ? randomPair() : nearPair();
    cases.push({ ...pair, largest, smallest, mode, refusal: true });
  }
}
// The arithmetic's examples, by name.
const la = "America/Los_Angeles";
cases.push({ zone: la, start: 1604133900, end: 1604222100, largest: "days", smallest: "-", mode: "trunc" });
cases.push({ zone: la, start: 1604133900, end: 1604222100, largest: "days", smallest: "seconds", mode: "trunc" });
cases.push({ zone: la, start: 1604222100, end: 1604133900, largest: "days", smallest: "-", mode: "trunc" });
cases.push({ zone: la, start: 1583568000, end: 1583694000, largest: "days", smallest: "days", mode: "halfExpand" });

const answers = answersOf(
  tool, cases.map((c) => `${c.zone} ${c.start} ${c.end} ${c.largest} ${c.smallest} ${c.mode}`));
const until = (start, end, c, withSmallest) => {
  const options = { largestUnit: c.largest, roundingMode: c.mode };
  if (withSmallest && c.smallest !== "-") options.smallestUnit = c.smallest;
  try {
    return start.until(end, options).toString();
  } catch {
    return null;
  }
};
// Whether the window that rounding to days starts from has no length: the whole days and one
// more name the same instant because the zone skipped the calendar day between them. Temporal's
// ComputeNudgeWindow moves a window of years or months a unit on when the end lies beyond it,
// but has no such move for days, and its NudgeToCalendarUnit then fails an assertion. The
// polyfill moves the window a day on and counts its start as one day more (and may then carry
// that count into a month); quenlo closes it a day further and keeps the count of its start. The
// two windows are the same instants and round alike, so the answers may differ in form but must
// reach the same instant from the start. Such answers are taken, and counted.
function dayWindowIsEmpty(start, end, c) {
  if (c.smallest !== "days") return false;
  try {
    const d = start.until(end, { largestUnit: c.largest === "auto" ? "days" : c.largest });
    if (d.sign === 0) return false;
    const wall = start.toPlainDateTime();
    const at = (days) => (days === 0 ? start.epochMilliseconds
      : wall.add({ years: d.years, months: d.months, weeks: d.weeks, days })
        .toZonedDateTime(c.zone).epochMilliseconds);
    return at(d.days) === at(d.days + d.sign);
  } catch {
    return false;
  }
}
function sameInstantFrom(start, got, expected) {
  try {
    const reach = (text) => start.add(Temporal.Duration.from(text)).epochMilliseconds;
    return reach(got) === reach(expected);
  } catch {
    return false;
  }
}

let failures = 0;
let setAside = 0;
let refused = 0;
let near = 0;
let unanswered = 0;
let checked = 0;
let skippedDayWindows = 0;
cases.forEach((c, i) => {
  if (nearChange(c.zone, c.start, c.end)) near++;
  const [got, unrounded, ...system] = answers[i].split(" ");
  let start;
  try {
    start = Temporal.Instant.fromEpochMilliseconds(c.start * 1000).toZonedDateTimeISO(c.zone);
    const around = [c.start - 86400, c.start, c.start + 86400, c.end - 86400, c.end, c.end + 86400];
    if (around.some((t, k) => offsetAt(c.zone, t) !== Number(system[k])) ||
        !sameChangeNear(c.zone, c.start, system[6]) || !sameChangeNear(c.zone, c.end, system[7])) {
      setAside++;
      return;
    }
  } catch {
    setAside++;  // a zone Node does not know
    return;
  }
  const end = Temporal.Instant.fromEpochMilliseconds(c.end * 1000).toZonedDateTimeISO(c.zone);
  let expected = until(start, end, c, true);
  if (expected === null && !c.refusal && got !== "-") {
    // Next to a skipped calendar day Temporal refuses some differences (RangeError): its
    // NudgeToZonedTime asserts that the day after the whole days lasts some time in the
    // difference's direction, and a skipped day lasts none. quenlo measures that day to the next
    // one that has a length, and answers. No oracle answers these, so a property stands in where
    // one holds: rounding a difference of whole seconds to seconds leaves it as it is, so the
    // answer must be the unrounded difference (Temporal's where Temporal gives that, else
    // quenlo's own). Rounding to seconds does carry the hours into a day when they reach that
    // day's length, so only a time part shorter than any day with a length is checked (22 hours,
    // Troll's shortest).
    const reference = until(start, end, c, false) ?? unrounded;
    const time = Temporal.Duration.from(reference === "-" ? "PT0S" : reference);
    const short = Math.abs(time.hours * 3600 + time.minutes * 60 + time.seconds) < 22 * 3600;
    unanswered++;
    if (c.smallest !== "seconds" || reference === "-" || !short) return;
    checked++;
    expected = reference;
  }
  expected ??= "-";
  if (got !== expected && expected !== "-" && got !== "-" && dayWindowIsEmpty(start, end, c) &&
      sameInstantFrom(start, got, expected)) {
    skippedDayWindows++;
    expected = got;
  }
  refused += got === "-";
  if (got !== expected) {
    if (failures++ < 25) {
      console.error(`${c.zone} ${c.start} until ${c.end} (${c.largest}/${c.smallest}/${c.mode}): ` +
                    `quenlo ${got}, Temporal ${expected}`);
    }
  }
});
console.log(`${cases.length} differences, ${near} within two days of a change of offset, seed ` +
            `${seed}: ${setAside} set aside (zone data differs or unknown to Node), ${refused} ` +
            `refused as Temporal refuses them, ${unanswered} that Temporal cannot answer ` +
            `(${checked} of them checked by rounding to seconds), ${skippedDayWindows} rounded ` +
            `to days from a window a skipped day leaves empty, ${failures} differ`);
process.exit(failures === 0 ? 0 : 1);
