// time_difference against Temporal's ZonedDateTime.until (temporal-polyfill): random pairs of
// instants in zones of the system's database and fixed offsets, every largest and smallest unit
// and the nine rounding modes. The polyfill reads Node's own tz data, newer than the system's: a
// case whose zone Node does not know, or where the two give another offset at the start, the end
// or the days around them, is set aside and counted. Fixed offsets and UTC range over 0001-9999.
// Usage: node differences.mjs TOOL [COUNT] [SEED]
import { spawnSync } from "node:child_process";
import { Temporal } from "temporal-polyfill";
import { FIRST, LAST, randomSource, systemZones } from "./corpus.mjs";

const [tool, countArg, seedArg] = process.argv.slice(2);
const count = Number(countArg ?? 20000);
const seed = Number(seedArg ?? 20270103);
const { random, pick, between } = randomSource(seed);
const zones = systemZones();
const fixed = ["UTC", "+00:00", "+05:30", "-03:00", "+14:00", "-12:00"];
const hot = ["America/Los_Angeles", "America/New_York", "Europe/London", "Australia/Lord_Howe",
             "America/Sao_Paulo", "Asia/Kolkata", "Pacific/Apia", "America/St_Johns"];
const units = ["years", "months", "weeks", "days", "hours", "minutes", "seconds"];
const modes = ["ceil", "floor", "expand", "trunc", "halfCeil", "halfFloor", "halfExpand",
               "halfTrunc", "halfEven"];
const spans = [3600, 86400, 30 * 86400, 400 * 86400, 20 * 366 * 86400];

const cases = [];
while (cases.length < count) {
  const kind = random();
  let zone;
  let start;
  if (kind < 0.2) {
    zone = pick(fixed);
    start = between(FIRST, LAST);
  } else {
    zone = kind < 0.6 ? pick(hot) : pick(zones);
    start = between(-2208988800, 1893456000);  // 1900 to 2030
  }
  const span = pick(spans);
  let end = start + between(-span, span);
  if (random() < 0.1) end = start + between(-3, 3) * 86400 + pick([0, 1800, -1800, 3600]);
  end = Math.min(Math.max(end, FIRST + 86400), LAST - 86400);
  start = Math.min(Math.max(start, FIRST + 86400), LAST - 86400);
  const largest = random() < 0.1 ? "auto" : pick(units);
  const smallest = random() < 0.35 ? "-" : pick(units);
  cases.push({ zone, start, end, largest, smallest, mode: pick(modes) });
}
// The arithmetic's examples, by name.
const la = "America/Los_Angeles";
cases.push({ zone: la, start: 1604133900, end: 1604222100, largest: "days", smallest: "-", mode: "trunc" });
cases.push({ zone: la, start: 1604133900, end: 1604222100, largest: "days", smallest: "seconds", mode: "trunc" });
cases.push({ zone: la, start: 1604222100, end: 1604133900, largest: "days", smallest: "-", mode: "trunc" });
cases.push({ zone: la, start: 1583568000, end: 1583694000, largest: "days", smallest: "days", mode: "halfExpand" });

const input = cases.map((c) => `${c.zone} ${c.start} ${c.end} ${c.largest} ${c.smallest} ${c.mode}`)
  .join("\n") + "\n";
const run = spawnSync(tool, { input, maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`${tool} failed: ${run.status} ${run.stderr}`);
  process.exit(1);
}
const answers = run.stdout.toString().split("\n");
const singular = (unit) => (unit === "auto" ? "auto" : unit.slice(0, -1));
const offsetAt = (zone, seconds) =>
  Temporal.Instant.fromEpochMilliseconds(seconds * 1000).toZonedDateTimeISO(zone).offsetNanoseconds / 1e9;

let failures = 0;
let setAside = 0;
let refused = 0;
cases.forEach((c, i) => {
  const [got, ...systemOffsets] = answers[i].split(" ");
  let start;
  try {
    start = Temporal.Instant.fromEpochMilliseconds(c.start * 1000).toZonedDateTimeISO(c.zone);
    const around = [c.start - 86400, c.start, c.start + 86400, c.end - 86400, c.end, c.end + 86400];
    if (around.some((t, k) => offsetAt(c.zone, t) !== Number(systemOffsets[k]))) {
      setAside++;
      return;
    }
  } catch {
    setAside++;  // a zone Node does not know
    return;
  }
  const end = Temporal.Instant.fromEpochMilliseconds(c.end * 1000).toZonedDateTimeISO(c.zone);
  const options = { largestUnit: singular(c.largest), roundingMode: c.mode };
  if (c.smallest !== "-") options.smallestUnit = singular(c.smallest);
  let expected;
  try {
    expected = start.until(end, options).toString();
  } catch {
    expected = "-";
  }
  refused += got === "-";
  if (got !== expected) {
    if (failures++ < 25) {
      console.error(`${c.zone} ${c.start} until ${c.end} (${c.largest}/${c.smallest}/${c.mode}): ` +
                    `quenlo ${got}, Temporal ${expected}`);
    }
  }
});
console.log(`${cases.length} differences, seed ${seed}: ${setAside} set aside (zone data ` +
            `differs or unknown to Node), ${refused} refused as Temporal refuses them, ${failures} differ`);
process.exit(failures === 0 ? 0 : 1);
