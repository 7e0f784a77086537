// Every day from 1900-01-01 to the end of lunar 2100: our lunar date against lunar-javascript's
// (the astronomy of 寿星万年历, an implementation of its own of the same definition) and against
// Node's own ICU (Intl's chinese calendar). A disagreement with lunar-javascript is allowed only
// in a month whose first day we flag as disputed; one with ICU only where lunar-javascript takes
// our side, and each is listed with the new moon that decides it. Exits 1 on anything else.
import LunarJs from 'lunar-javascript';
import { answers, chinaTime } from './answers.mjs';

const [tool] = process.argv.slice(2);
const months = answers(tool, 'months').map(([day, moon, disputed]) => ({
  day, moon: Number(moon), disputed: disputed === '1',
}));
const last = '2101-01-28';
const ours = answers(tool, 'days', '1900-01-01', last);
const monthOf = (day) => {
  let found = months[0];
  for (const month of months) {
    if (month.day > day) break;
    found = month;
  }
  return found;
};

const icu = new Intl.DateTimeFormat('en-u-ca-chinese', {
  timeZone: 'UTC', year: 'numeric', month: 'numeric', day: 'numeric',
});
function icuDate(y, m, d) {
  const parts = Object.fromEntries(
    icu.formatToParts(new Date(Date.UTC(y, m - 1, d, 12))).map((p) => [p.type, p.value]));
  const leap = parts.month.endsWith('bis');
  return `${parts.relatedYear} ${parseInt(parts.month, 10)} ${leap ? 1 : 0} ${parts.day}`;
}
function lunarJsDate(y, m, d) {
  const lunar = LunarJs.Solar.fromYmd(y, m, d).getLunar();
  const month = lunar.getMonth();
  return `${lunar.getYear()} ${Math.abs(month)} ${month < 0 ? 1 : 0} ${lunar.getDay()}`;
}

// The stems and branches of year (counted from 春节), month (from the day each sectional term
// begins) and day, as lunar-javascript counts them.
function lunarJsPairs(y, m, d) {
  const lunar = LunarJs.Solar.fromYmd(y, m, d).getLunar();
  return `${lunar.getYearInGanZhi()} ${lunar.getMonthInGanZhi()} ${lunar.getDayInGanZhi()}`;
}

let failures = 0;
const lunarJsDays = [];
const icuDays = [];
const pairDays = [];
for (const [day, ...fields] of ours) {
  const [y, m, d] = day.split('-').map(Number);
  const date = fields.slice(0, 4);
  const pairs = fields.slice(4).join(' ');
  const theirPairs = lunarJsPairs(y, m, d);
  if (pairs !== theirPairs) pairDays.push({ day, pairs, theirPairs });
  const mine = date.join(' ');
  const theirs = lunarJsDate(y, m, d);
  const icus = icuDate(y, m, d);
  if (theirs !== mine) lunarJsDays.push({ day, mine, theirs, month: monthOf(day) });
  if (icus !== mine) icuDays.push({ day, mine, icus, lunarJsAgrees: theirs === mine, month: monthOf(day) });
}

function byMonth(days) {
  const groups = new Map();
  for (const row of days) {
    const key = row.month.day;
    if (!groups.has(key)) groups.set(key, { month: row.month, days: [] });
    groups.get(key).days.push(row);
  }
  return [...groups.values()];
}

console.log(`${ours.length} days, 1900-01-01 to ${last}; ${months.length} month starts`);
console.log(`lunar-javascript: ${lunarJsDays.length} days differ`);
for (const { month, days } of byMonth(lunarJsDays)) {
  const verdict = month.disputed ? 'disputed: flagged' : 'NOT FLAGGED';
  if (!month.disputed) failures++;
  console.log(`  month of ${month.day} (new moon ${chinaTime(month.moon)}), ${days.length} days, ` +
    `${days[0].day} ours ${days[0].mine}, lunar-javascript ${days[0].theirs}: ${verdict}`);
}
console.log(`stems and branches of year, month and day: ${pairDays.length} days differ from lunar-javascript`);
// In 1912-1928 we count the days in Beijing's mean time, lunar-javascript its terms in UTC+8: a
// sectional term in the 14 minutes between the two midnights begins its month a day apart.
for (const row of pairDays) {
  const [year, month, day] = row.pairs.split(' ');
  const [theirYear, , theirDay] = row.theirPairs.split(' ');
  const beijing = row.day >= '1912' && row.day < '1929' && year === theirYear && day === theirDay;
  if (!beijing) failures++;
  console.log(`  ${row.day}: ours ${row.pairs}, lunar-javascript ${row.theirPairs}` +
    (beijing ? ': a sectional term just after midnight in UTC+8, before it in Beijing mean time'
      : ': UNEXPLAINED'));
}
console.log(`ICU ${process.versions.icu}: ${icuDays.length} days differ`);
for (const { month, days } of byMonth(icuDays)) {
  const agrees = days.every((row) => row.lunarJsAgrees);
  if (!agrees && !month.disputed) failures++;
  const side = agrees ? 'lunar-javascript and the definition side with us' :
    month.disputed ? 'disputed month' : 'UNEXPLAINED';
  console.log(`  month of ${month.day} (new moon ${chinaTime(month.moon)}), ${days.length} days from ` +
    `${days[0].day}: ours ${days[0].mine}, ICU ${days[0].icus}; ${side}`);
}
// The Hong Kong Observatory marks three months of 1901-2100 whose first day may be a day off: the
// new moons of 2057-09-28, 2089-09-04 and 2097-08-07 lie within minutes of midnight. We must flag
// exactly those (whichever side of midnight we put each).
const observatory = ['2057-09-28', '2089-09-04', '2097-08-07'];
const flagged = months.filter((m) => m.disputed && m.day >= '1900' && m.day < '2101').map((m) => m.day);
const near = (a, b) => Math.abs(Date.parse(a) - Date.parse(b)) <= 86400e3;
const flagsRight = flagged.length === observatory.length &&
  observatory.every((day) => flagged.some((mine) => near(mine, day)));
if (!flagsRight) failures++;
console.log(`months flagged as disputed: ${flagged.join(', ')} ` +
  `(the Hong Kong Observatory's: ${observatory.join(', ')})${flagsRight ? '' : ': MISMATCH'}`);
console.log(failures === 0 ? 'lunar dates: all differences explained' : `lunar dates: ${failures} unexplained`);
process.exit(failures === 0 ? 0 : 1);
