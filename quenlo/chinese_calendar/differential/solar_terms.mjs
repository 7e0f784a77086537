// The solar terms of 1900-2100 and the new moons that begin the months: ours against
// astronomy-engine's SearchSunLongitude (its own VSOP87, truncated, with Espenak and Meeus's ΔT as
// ours) and against lunar-javascript's series (寿星万年历's), compared in Terrestrial Time so that
// its ΔT, extrapolated otherwise, stays out. Prints the largest differences in seconds; fails
// past 60 s from astronomy-engine or 10 s from lunar-javascript, or if our ΔT is not Espenak and
// Meeus's.
import * as Astronomy from 'astronomy-engine';
import LunarJs from 'lunar-javascript';
import { answers, chinaTime } from './answers.mjs';

const [tool] = process.argv.slice(2);
const sxwnl = LunarJs.ShouXingUtil;
const J2000_UNIX = 946728000; // 2000-01-01T12:00:00Z
const daysSinceJ2000 = (unix) => (unix - J2000_UNIX) / 86400;

function largest(rows) {
  return rows.reduce((worst, row) => (Math.abs(row.delta) > Math.abs(worst.delta) ? row : worst),
    { delta: 0 });
}
function spread(rows) {
  const sorted = rows.map((row) => Math.abs(row.delta)).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  return `median ${at(0.5)} s, 99% ${at(0.99)} s`;
}

const terms = answers(tool, 'terms').map(([year, index, unix, deltaT]) => ({
  year: Number(year), index: Number(index), unix: Number(unix), deltaT: Number(deltaT),
}));
const months = answers(tool, 'months').map(([day, moon]) => ({ day, unix: Number(moon) }));

const engine = [];
const lunarJs = [];
const deltaTs = [];
for (const term of terms) {
  const longitude = (285 + 15 * term.index) % 360;
  const found = Astronomy.SearchSunLongitude(longitude, new Date((term.unix - 3 * 86400) * 1000), 6);
  engine.push({ ...term, delta: found.date.getTime() / 1000 - term.unix });
  const theirDeltaT = Astronomy.DeltaT_EspenakMeeus(daysSinceJ2000(term.unix));
  deltaTs.push({ ...term, delta: term.deltaT - theirDeltaT });
  // lunar-javascript's instant in TT (days from J2000) of the accumulated longitude nearest ours.
  const tt = daysSinceJ2000(term.unix) + term.deltaT / 86400;
  const radians = (longitude * Math.PI) / 180;
  const turns = Math.round((sxwnl.saLon(tt / 36525, 10) - radians) / (2 * Math.PI));
  const theirs = sxwnl.saLonT(turns * 2 * Math.PI + radians) * 36525;
  lunarJs.push({ ...term, delta: (theirs - tt) * 86400 });
}
const moons = [];
for (const month of months) {
  const tt = daysSinceJ2000(month.unix) + Astronomy.DeltaT_EspenakMeeus(daysSinceJ2000(month.unix)) / 86400;
  const turns = Math.round(sxwnl.msaLon(tt / 36525, 10, 3) / (2 * Math.PI));
  const theirs = sxwnl.msaLonT(turns * 2 * Math.PI) * 36525;
  moons.push({ ...month, delta: (theirs - tt) * 86400 });
}

const describe = (row) => (row.index === undefined ? `the new moon of ${row.day}` :
  `${row.year} term ${row.index} (${chinaTime(row.unix)})`);
const checks = [
  ['terms, astronomy-engine', engine, 60],
  ['terms, lunar-javascript (TT)', lunarJs, 10],
  ['new moons, lunar-javascript (TT)', moons, 10],
  ['ΔT, astronomy-engine\'s Espenak-Meeus', deltaTs, 0.2],
];
let failures = 0;
console.log(`${terms.length} solar terms 1900-2100, ${months.length} new moons`);
for (const [name, rows, bound] of checks) {
  const worst = largest(rows);
  const ok = Math.abs(worst.delta) <= bound;
  if (!ok) failures++;
  console.log(`${name}: largest ${worst.delta.toFixed(2)} s at ${describe(worst)}, ${spread(rows)}` +
    ` (bound ${bound} s)${ok ? '' : ': EXCEEDED'}`);
}
process.exit(failures === 0 ? 0 : 1);
