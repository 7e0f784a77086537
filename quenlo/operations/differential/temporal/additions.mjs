// add_time against Temporal's ZonedDateTime.add (temporal-polyfill), durations of every unit and
// sign, with both overflow modes. Most cases lie next to changes of offset, the zones' own: the
// start, the wall-clock time the date part reaches (where a gap or a repeated hour is resolved)
// or the result within two days of a change, in the zones' histories and in far years that only
// a zone's last rule reaches (2400-2500 and 9000-9998, on both sides of 2437, where Abseil's list
// of changes ends). The rest are random as before: fixed offsets and UTC over 0001-9999,
// zones over 1900-2030.
//
// The polyfill reads Node's own tz data, newer than the system's: a case whose zone Node does not
// know, or where the two give another offset at the start, the intermediate, the result or the
// days around them, or place a change within two days of them elsewhere, is set aside and
// counted. Temporal refuses a wall-clock time in a gap of more than a day; such cases are
// counted apart.
// Usage: node additions.mjs TOOL [COUNT] [SEED]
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
const fixed = ["UTC", "+00:00", "+05:30", "-03:00", "+14:00", "-12:00", "+05:45", "-09:30"];

// A duration of random parts and sign; small ones (a day or two, a day's hours) more often next
// to a change.
function duration(near) {
  const small = near && random() < 0.4;
  const units = small
    ? [["Y", 0, 1], ["M", 0, 2], ["W", 0, 1], ["D", 0, 3], ["H", 0, 50], ["M", 0, 180],
       ["S", 0, 7200]]
    : [["Y", 0, 30], ["M", 0, 40], ["W", 0, 10], ["D", 0, 400], ["H", 0, 100], ["M", 0, 300],
       ["S", 0, 20000]];
  let date = "";
  let time = "";
  units.forEach(([letter, lo, hi], i) => {
    if (random() < 0.35) {
      const part = `${between(lo, hi)}${letter}`;
      if (i < 4) date += part;
      else time += part;
    }
  });
  if (!date && !time) time = `${between(0, small ? 200000 : 100000)}S`;
  return `${random() < 0.4 ? "-" : ""}P${date}${time ? "T" + time : ""}`;
}

// A start from which the addition passes next to a change: the start itself, the wall-clock time
// its date part reaches, or the result, aimed at by subtracting that part (or all) again.
function nearCase() {
  const [zone, at] = changes.draw();
  const target = changes.near(at);
  const text = duration(true);
  const aim = random();
  let start = target;
  if (aim >= 0.3) {
    const d = Temporal.Duration.from(text);
    const datePart = { years: d.years, months: d.months, weeks: d.weeks, days: d.days };
    const back = aim < 0.65 ? datePart : d;
    try {
      start = zonedAt(zone, target).subtract(back).epochMilliseconds / 1000;
    } catch {
      // beyond Temporal's range, or a gap of more than a day it refuses: start at the target
    }
  }
  start = Math.min(Math.max(start, FIRST), LAST);
  return { zone, start, duration: text, overflow: random() < 0.2 ? "reject" : "constrain" };
}

function randomCase() {
  const { zone, start } = evenCase(source, zones, fixed, 0.25, 0.5);
  const overflow = random() < 0.2 ? "reject" : "constrain";
  return { zone, start, duration: duration(false), overflow };
}

const cases = [];
while (cases.length < count) cases.push(random() < 0.6 ? nearCase() : randomCase());
// The examples of the arithmetic, by name.
const la = "America/Los_Angeles";
cases.push({ zone: la, start: 1583654400, duration: "P1D", overflow: "constrain" });
cases.push({ zone: "UTC", start: 1548892800, duration: "P1M", overflow: "reject" });

const answers = answersOf(tool, cases.map((c) => `${c.zone} ${c.start} ${c.duration} ${c.overflow}`));

let failures = 0;
let setAside = 0;
let refused = 0;
let near = 0;
let unanswered = 0;
cases.forEach((c, i) => {
  const answer = answers[i].split(" ");
  // The instants the addition passes: the start, and where quenlo answers, the intermediate and
  // the result.
  if (nearChange(c.zone, c.start, ...(answer[0] === "-" ? [] : answer.slice(0, 2).map(Number)))) {
    near++;
  }
  let start;
  try {
    start = zonedAt(c.zone, c.start);
  } catch {
    setAside++;  // a zone Node does not know
    return;
  }
  let expected;
  try {
    const result = start.add(Temporal.Duration.from(c.duration), { overflow: c.overflow });
    const seconds = result.epochMilliseconds / 1000;
    const year = result.year;
    expected = year >= 1 && year <= 9999 && seconds >= FIRST - 86400 && seconds <= LAST + 86400
      ? String(seconds) : "-";
  } catch (e) {
    if (/TimeZone gap/.test(e.message)) {
      unanswered++;  // a wall-clock time in a gap of more than a day, which Temporal refuses
      return;
    }
    expected = "-";
  }
  // Both databases must agree on the offsets at the instants the addition went through and a
  // day either side of each, and on the changes within two days of them (where a change of one
  // alone would move the result); where quenlo refuses, at the start and around it.
  const refusedHere = answer[0] === "-";
  const [first, second] = answer.map(Number);
  const instants = refusedHere ? [c.start - DAY, c.start, c.start + DAY]
    : [c.start, first, second, c.start - DAY, c.start + DAY, first - DAY, first + DAY,
       second - DAY, second + DAY];
  const offsets = answer.slice(refusedHere ? 1 : 2, refusedHere ? 4 : 11).map(Number);
  const changes = refusedHere ? [[c.start, answer[4]]]
    : [[c.start, answer[11]], [first, answer[12]], [second, answer[13]]];
  try {
    if (instants.some((t, k) => offsetAt(c.zone, t) !== offsets[k]) ||
        !changes.every(([t, system]) => sameChangeNear(c.zone, t, system))) {
      setAside++;
      return;
    }
  } catch {
    setAside++;
    return;
  }
  refused += refusedHere;
  const got = refusedHere ? "-" : answer[1];
  if (got !== expected) {
    if (failures++ < 20) {
      console.error(`${c.zone} ${c.start} + ${c.duration} (${c.overflow}): quenlo ${answers[i]}, Temporal ${expected}`);
    }
  }
});
console.log(`${cases.length} additions, ${near} within two days of a change of offset, seed ` +
            `${seed}: ${setAside} set aside (zone data differs or unknown to Node), ${refused} ` +
            `refused, ${unanswered} that Temporal cannot answer, ${failures} differ`);
process.exit(failures === 0 ? 0 : 1);
