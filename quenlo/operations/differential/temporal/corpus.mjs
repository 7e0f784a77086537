// What the comparisons with Temporal share: a seeded random source (xorshift32, so that a seed
// names its corpus), the zone names of the system's database, and the zones' changes of offset,
// to draw instants next to them and to count the cases that lie there: as the system's TZif
// files list them up to 2037, and past that as Temporal applies the zone's last rule.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { Temporal } from "temporal-polyfill";

// A comparison's command line: TOOL [COUNT] [SEED].
export function comparisonArguments(defaultCount, defaultSeed) {
  const [tool, countArg, seedArg] = process.argv.slice(2);
  return { tool, count: Number(countArg ?? defaultCount), seed: Number(seedArg ?? defaultSeed) };
}

// The tool's answer lines to `lines`, one a line; the process ends when the tool fails.
export function answersOf(tool, lines) {
  const run = spawnSync(tool, { input: lines.join("\n") + "\n", maxBuffer: 1 << 28 });
  if (run.status !== 0) {
    console.error(`${tool} failed: ${run.status} ${run.stderr}`);
    process.exit(1);
  }
  return run.stdout.toString().split("\n");
}

// A random zone and instant, spread evenly: a fixed offset (share `fixedShare`) over the years
// 0001-9999, else a zone of HOT_ZONES (up to `hotShare`) or of the database over 1900-2030.
export function evenCase({ random, pick, between }, zones, fixed, fixedShare, hotShare) {
  const kind = random();
  if (kind < fixedShare) return { zone: pick(fixed), start: between(FIRST, LAST) };
  const zone = kind < hotShare ? pick(HOT_ZONES) : pick(zones);
  return { zone, start: between(-2208988800, 1893456000) };  // 1900 to 2030
}

export function randomSource(seed) {
  let state = seed >>> 0 || 1;
  const random = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
  const pick = (items) => items[Math.floor(random() * items.length)];
  const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
  return { random, pick, between };
}

export function systemZones() {
  const zones = [];
  for (const line of readFileSync("/usr/share/zoneinfo/tzdata.zi", "utf8").split("\n")) {
    const f = line.split(/\s+/);
    if (f[0] === "Z") zones.push(f[1]);
    if (f[0] === "L") zones.push(f[2]);
  }
  return zones.filter((z) => z !== "Factory");
}

export const FIRST = -62135596800;  // 0001-01-01T00:00:00Z
export const LAST = 253402300799;   // 9999-12-31T23:59:59Z
export const DAY = 86400;
const utcSeconds = (iso) => Temporal.Instant.from(iso).epochMilliseconds / 1000;

// Zones where the arithmetic has most to get wrong: 23- and 25-hour days, half-hour changes
// (Lord Howe), two-hour changes (Troll), negative daylight saving time (Dublin), changes at
// midnight that skip the day's first hour (Sao Paulo, Havana, Beirut, Santiago), whole calendar
// days skipped (Kiritimati, Kanton, Apia, Fakaofo, Kwajalein), and zones without daylight saving
// time whose offset changed only a few times (Kolkata, Kathmandu, Caracas, Tokyo).
export const HOT_ZONES = [
  "America/New_York", "America/Los_Angeles", "Europe/London", "Europe/Berlin", "Europe/Dublin",
  "Australia/Lord_Howe", "Australia/Sydney", "America/St_Johns", "Pacific/Chatham",
  "Antarctica/Troll", "Africa/Casablanca", "America/Sao_Paulo", "America/Havana", "Asia/Beirut",
  "America/Santiago", "Pacific/Kiritimati", "Pacific/Kanton", "Pacific/Apia", "Pacific/Fakaofo",
  "Pacific/Kwajalein", "Asia/Kolkata", "Asia/Kathmandu", "America/Caracas", "Asia/Tokyo",
];

// Changes of offset that skip a calendar day, or move the clock at midnight (a day that starts at
// 01:00, an hour before midnight repeated), each by a day before it.
const LANDMARKS = [
  ["Pacific/Kiritimati", "1994-12-29T00:00:00Z"], ["Pacific/Kanton", "1994-12-29T00:00:00Z"],
  ["Pacific/Apia", "2011-12-28T00:00:00Z"], ["Pacific/Fakaofo", "2011-12-28T00:00:00Z"],
  ["Pacific/Kwajalein", "1993-08-19T00:00:00Z"], ["America/Sao_Paulo", "2018-11-03T00:00:00Z"],
  ["America/Sao_Paulo", "2019-02-15T00:00:00Z"], ["America/Havana", "2012-03-10T00:00:00Z"],
  ["America/Havana", "2012-11-03T00:00:00Z"], ["Asia/Beirut", "2012-03-24T00:00:00Z"],
  ["America/Santiago", "2019-09-06T00:00:00Z"], ["America/Santiago", "2022-09-10T00:00:00Z"],
];

// The years changes are drawn from: those of the zones' histories, then far years that only a
// zone's last rule reaches, on both sides of 2437, where Abseil's list of changes ends.
const HORIZON = 1893456000;  // 2030-01-01T00:00:00Z
const FAR_ERAS = [[2400, 2500], [9000, 9998]];

export function zonedAt(zone, seconds) {
  return Temporal.Instant.fromEpochMilliseconds(seconds * 1000).toZonedDateTimeISO(zone);
}

export function offsetAt(zone, seconds) {
  return zonedAt(zone, seconds).offsetNanoseconds / 1e9;
}

// The first change of offset strictly after `seconds` (or strictly before it), or null: none, a
// fixed offset, or a zone that Node does not know.
export function changeOf(zone, seconds, direction) {
  try {
    const change = zonedAt(zone, seconds).getTimeZoneTransition(direction);
    return change === null ? null : change.epochMilliseconds / 1000;
  } catch {
    return null;
  }
}

// A zone's changes of offset as the system's database lists them (its TZif file, whose list
// runs to 2037), and whether a rule of daylight saving time follows the list.
const systemData = new Map();
function systemChanges(zone) {
  let known = systemData.get(zone);
  if (known !== undefined) return known;
  known = { list: [], ruled: false };
  let data = null;
  try {
    data = readFileSync(`/usr/share/zoneinfo/${zone}`);
  } catch {
    // a fixed offset, or no zone of the system's
  }
  if (data !== null && data.toString("latin1", 0, 4) === "TZif") {
    // The version 2 block, after the version 1 one: counts of UT flags, standard flags, leap
    // seconds, transitions, types and abbreviation bytes.
    const counts = (at) => [20, 24, 28, 32, 36, 40].map((k) => data.readInt32BE(at + k));
    const [u1, s1, l1, t1, y1, c1] = counts(0);
    const second = 44 + t1 * 5 + y1 * 6 + c1 + l1 * 8 + s1 + u1;
    const [, , , times, types] = counts(second);
    const at = second + 44;
    const kinds = at + 8 * times;
    const offsetOf = (type) => data.readInt32BE(kinds + times + 6 * type);
    let offset = offsetOf(0);
    for (let i = 0; i < times; i++) {
      const next = offsetOf(data[kinds + i]);
      if (next !== offset) known.list.push(Number(data.readBigInt64BE(at + 8 * i)));
      offset = next;
    }
    const text = data.toString("latin1");
    known.ruled = text.slice(text.lastIndexOf("\n", text.length - 2) + 1).includes(",");
  }
  systemData.set(zone, known);
  return known;
}
const LISTED = 2114380800;  // 2037-01-01T00:00:00Z: the system lists every change before it

// The index of the first change at or after `t` in a sorted list.
function firstAtOrAfter(list, t) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Whether the zone changes its offset within two days of any of the instants: by the system's
// list before 2037, past it by the zone's last rule as Temporal applies it.
export function nearChange(zone, ...instants) {
  return instants.some((t) => {
    if (t + 2 * DAY < LISTED) {
      const { list } = systemChanges(zone);
      const i = firstAtOrAfter(list, t - 2 * DAY);
      return i < list.length && list[i] <= t + 2 * DAY;
    }
    const change = changeOf(zone, t - 2 * DAY - 1, "next");
    return change !== null && change <= t + 2 * DAY;
  });
}

// Whether Node's data changes the zone's offset within two days of `t` where the system's does,
// as the tool reports the system's first change after two days before `t` ("-" for none): a
// change that the two place an hour apart moves the instants that wall-clock times name there,
// and leaves the offsets at the instants themselves alike.
export function sameChangeNear(zone, t, system) {
  const within = (c) => (c !== null && c <= t + 2 * DAY ? c : null);
  const expected = within(system === "-" ? null : Number(system));
  if (expected === null && offsetAt(zone, t - 2 * DAY) === offsetAt(zone, t + 2 * DAY)) return true;
  return within(changeOf(zone, t - 2 * DAY, "next")) === expected;
}

// Draws changes of offset and instants next to them.
export function changeSource({ random, pick, between }, zones) {
  const landmarks = LANDMARKS.map(([zone, iso]) => [zone, changeOf(zone, utcSeconds(iso), "next")])
    .filter(([, at]) => at !== null);
  // A change of the zone: one of its history before 2030 as the system lists it, or (one in
  // five) one in a random far year by its last rule as Temporal applies it; null when it has
  // none.
  const changeOfZone = (zone) => {
    const { list, ruled } = systemChanges(zone);
    if (random() < 0.8) {
      const end = firstAtOrAfter(list, HORIZON);
      return end === 0 ? null : list[between(0, end - 1)];
    }
    if (!ruled) return null;
    const [from, to] = pick(FAR_ERAS);
    const year = String(between(from, to)).padStart(4, "0");
    return changeOf(zone, utcSeconds(`${year}-01-01T00:00:00Z`) + between(0, 365 * DAY), "next");
  };
  return {
    // [zone, first instant of a change]: a landmark one time in five (a skipped day two times in
    // three of those), else a hot zone or any zone.
    draw() {
      if (random() < 0.2) return pick(random() < 0.67 ? landmarks.slice(0, 5) : landmarks.slice(5));
      for (;;) {
        const zone = random() < 0.5 ? pick(HOT_ZONES) : pick(zones);
        const at = changeOfZone(zone);
        if (at !== null && at > FIRST + 3 * DAY && at < LAST - 3 * DAY) return [zone, at];
      }
    },
    // An instant on either side of a change: at it or a second away, minutes (in the hour a
    // change repeats or skips), hours, up to two days.
    near(at) {
      const side = random() < 0.5 ? -1 : 1;
      const r = random();
      if (r < 0.1) return at;
      if (r < 0.2) return at + side;
      if (r < 0.45) return at + side * between(1, 120) * 60;
      if (r < 0.7) return at + side * between(1, 6 * 3600);
      return at + side * between(0, 2 * DAY);
    },
    // Another change of the same zone, one to `most` changes later or earlier, or null.
    another(zone, at, most) {
      const steps = between(1, most) * (random() < 0.5 ? -1 : 1);
      if (at < HORIZON) {
        const { list } = systemChanges(zone);
        const i = firstAtOrAfter(list, at) + steps;
        return i >= 0 && i < list.length ? list[i] : null;
      }
      let t = at;
      for (let k = Math.abs(steps); k > 0 && t !== null; k--) {
        t = changeOf(zone, t, steps < 0 ? "previous" : "next");
      }
      return t;
    },
  };
}
