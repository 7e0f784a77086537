// add_time against Temporal's ZonedDateTime.add (temporal-polyfill): random instants, zones of
// the system's database and fixed offsets, and durations of every unit and sign, with both
// overflow modes. The polyfill reads Node's own tz data, newer than the system's: a case whose
// zone Node does not know, or where the two give another offset at the start, the intermediate
// or the result, is set aside and counted. Fixed offsets and UTC range over 0001-9999.
// Usage: node additions.mjs TOOL [COUNT] [SEED]
import { spawnSync } from "node:child_process";
import { Temporal } from "temporal-polyfill";
import { FIRST, LAST, randomSource, systemZones } from "./corpus.mjs";

const [tool, countArg, seedArg] = process.argv.slice(2);
const count = Number(countArg ?? 20000);
const seed = Number(seedArg ?? 20270103);
const { random, pick, between } = randomSource(seed);
const zones = systemZones();
const fixed = ["UTC", "+00:00", "+05:30", "-03:00", "+14:00", "-12:00", "+05:45", "-09:30"];
const hot = ["America/Los_Angeles", "America/New_York", "Europe/London", "Australia/Lord_Howe",
             "America/Sao_Paulo", "Asia/Kolkata", "Pacific/Apia", "America/St_Johns"];

function duration() {
  const units = [["Y", 0, 30], ["M", 0, 40], ["W", 0, 10], ["D", 0, 400],
                 ["H", 0, 100], ["M", 0, 300], ["S", 0, 20000]];
  let date = "";
  let time = "";
  units.forEach(([letter, lo, hi], i) => {
    if (random() < 0.35) {
      const part = `${between(lo, hi)}${letter}`;
      if (i < 4) date += part;
      else time += part;
    }
  });
  if (!date && !time) time = `${between(0, 100000)}S`;
  return `${random() < 0.4 ? "-" : ""}P${date}${time ? "T" + time : ""}`;
}

const cases = [];
while (cases.length < count) {
  const kind = random();
  let zone;
  let start;
  if (kind < 0.25) {
    zone = pick(fixed);
    start = between(FIRST, LAST);
  } else {
    zone = kind < 0.5 ? pick(hot) : pick(zones);
    start = between(-2208988800, 1893456000);  // 1900 to 2030
  }
  cases.push({ zone, start, duration: duration(), overflow: random() < 0.2 ? "reject" : "constrain" });
}
// The examples of the arithmetic, by name.
const la = "America/Los_Angeles";
cases.push({ zone: la, start: 1583654400, duration: "P1D", overflow: "constrain" });
cases.push({ zone: "UTC", start: 1548892800, duration: "P1M", overflow: "reject" });

const input = cases.map((c) => `${c.zone} ${c.start} ${c.duration} ${c.overflow}`).join("\n") + "\n";
const run = spawnSync(tool, { input, maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`${tool} failed: ${run.status} ${run.stderr}`);
  process.exit(1);
}
const answers = run.stdout.toString().split("\n");
const offsetAt = (zone, seconds) =>
  Temporal.Instant.fromEpochMilliseconds(seconds * 1000).toZonedDateTimeISO(zone).offsetNanoseconds / 1e9;

let failures = 0;
let setAside = 0;
let refused = 0;
cases.forEach((c, i) => {
  const answer = answers[i].split(" ");
  let expected;
  try {
    const start = Temporal.Instant.fromEpochMilliseconds(c.start * 1000).toZonedDateTimeISO(c.zone);
    const result = start.add(Temporal.Duration.from(c.duration), { overflow: c.overflow });
    const seconds = result.epochMilliseconds / 1000;
    const year = result.year;
    expected = year >= 1 && year <= 9999 && seconds >= FIRST - 86400 && seconds <= LAST + 86400
      ? String(seconds) : "-";
  } catch (e) {
    if (e instanceof RangeError && /time ?zone/i.test(e.message)) {
      setAside++;
      return;
    }
    expected = "-";
  }
  if (answer[0] !== "-") {
    // Both databases must agree on the offsets the addition went through.
    const [intermediate, result, s0, s1, s2] = answer.map(Number);
    try {
      if (offsetAt(c.zone, c.start) !== s0 || offsetAt(c.zone, intermediate) !== s1 ||
          offsetAt(c.zone, result) !== s2) {
        setAside++;
        return;
      }
    } catch {
      setAside++;
      return;
    }
  } else {
    refused++;
  }
  const got = answer[0] === "-" ? "-" : answer[1];
  if (got !== expected) {
    if (failures++ < 20) {
      console.error(`${c.zone} ${c.start} + ${c.duration} (${c.overflow}): quenlo ${answers[i]}, Temporal ${expected}`);
    }
  }
});
console.log(`${cases.length} additions, seed ${seed}: ${setAside} set aside (zone data differs or ` +
            `unknown to Node), ${refused} refused, ${failures} differ`);
process.exit(failures === 0 ? 0 : 1);
