// Durations read by quenlo against Temporal.Duration.from (temporal-polyfill): a generated corpus
// (fixed seed, printed on failure) goes to the tool one hexadecimal line each; each answer is the
// duration in Temporal's form or "-" for a refusal. Temporal's answer is expected, except that
// quenlo also refuses a duration with a part of a second.
// Usage: node durations.mjs TOOL [COUNT] [SEED]
import { Temporal } from "temporal-polyfill";
import { answersOf, comparisonArguments, randomSource } from "./corpus.mjs";

const { tool, count, seed } = comparisonArguments(50000, 20270103);

const { random, pick } = randomSource(seed);
function digits() {
  const lengths = [1, 1, 1, 2, 3, 5, 10, 16, 20];
  let text = "";
  const n = pick(lengths);
  for (let i = 0; i < n; i++) text += String(Math.floor(random() * 10));
  return pick([text, text, "0", "1", "4294967295", "4294967296", "9007199254740991",
               "9007199254740992", "104249991374", "104249991375", "2501999792983", "150119987579015"]);
}
function fraction() {
  if (random() < 0.6) return "";
  let text = pick([".", ","]);
  const n = pick([0, 1, 1, 2, 3, 9, 10]);
  for (let i = 0; i < n; i++) text += pick(["0", "5", "25", "75", "3", "9"]).slice(0, 1);
  return text;
}
function candidate() {
  let text = pick(["", "", "", "-", "+", "--", "\u2212"]) + pick(["P", "P", "P", "p", ""]);
  for (const unit of ["Y", "M", "W", "D"]) {
    if (random() < 0.35) text += digits() + (random() < 0.1 ? fraction() : "") + pick([unit, unit.toLowerCase()]);
  }
  if (random() < 0.7) {
    text += pick(["T", "t"]);
    for (const unit of ["H", "M", "S"]) {
      if (random() < 0.45) text += digits() + fraction() + pick([unit, unit.toLowerCase()]);
    }
  }
  // A mutation now and then: a unit repeated, swapped, dropped or a stray character.
  if (random() < 0.15) {
    const at = Math.floor(random() * (text.length + 1));
    text = text.slice(0, at) + pick(["D", "T", "1", ".", " ", "S", "H5", "-"]) + text.slice(at + 1);
  }
  return text;
}

function temporal(text) {
  try {
    const d = Temporal.Duration.from(text);
    if (d.milliseconds !== 0 || d.microseconds !== 0 || d.nanoseconds !== 0) return "-";
    return d.toString();
  } catch {
    return "-";
  }
}

const corpus = ["P", "PT", "P1DT", "P-1D", "P1.5D", "PT1.5H30M", "pt1.5h", "PT0.5S", "-P0D"];
while (corpus.length < count) corpus.push(candidate());
const answers = answersOf(tool, corpus.map((text) => Buffer.from(text, "utf8").toString("hex")));
let failures = 0;
let accepted = 0;
corpus.forEach((text, i) => {
  const expected = temporal(text);
  accepted += expected !== "-";
  if (answers[i] !== expected) {
    if (failures++ < 20) console.error(`${JSON.stringify(text)}: quenlo ${answers[i]}, Temporal ${expected}`);
  }
});
console.log(`${corpus.length} durations (${accepted} taken by Temporal), seed ${seed}: ${failures} differ`);
process.exit(failures === 0 ? 0 : 1);
