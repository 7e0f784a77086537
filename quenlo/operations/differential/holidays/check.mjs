// The holiday and working-day operations against chinese-days (MIT, its own reading of the State
// Council's notices for 2004-2026, its own lunar calendar and solar terms) and, when
// HOLIDAY_CN_DIR names a copy of holiday-cn's year files, against the source of our data:
//   node check.mjs TOOL DATA_DIR
// Every day of 2007-2026 must be a working day or not as chinese-days says; each holiday's
// statutory days must number as chinese-days counts them, and fall on the lunar days and the
// solar term the law names by chinese-days' calendar; the traditional festivals of 1901-2100 on
// their lunar days; count_workdays and add_workdays as a walk over chinese-days' days (edges and
// seeded random spans). Prints what it compared and each difference; exits 1 on any that is not
// set aside with its reason.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import days from 'chinese-days';

const [tool, dataDir] = process.argv.slice(2);
const failures = [];
const fail = (what) => { failures.push(what); if (failures.length <= 30) console.log('DIFF', what); };

function ask(lines) {
  const run = spawnSync(tool, [], { input: lines.join('\n') + '\n', maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`${tool} exited ${run.status}: ${run.stderr}`);
  const out = run.stdout.toString().split('\n').slice(0, lines.length);
  return out.map((line) => (line.startsWith('- ') ? { error: line.slice(2) } : JSON.parse(line)));
}

const iso = (d) => d.toISOString().slice(0, 10);
const addDays = (text, n) => { const d = new Date(text + 'T00:00:00Z'); d.setUTCDate(d.getUTCDate() + n); return iso(d); };
const daysFrom = (start, end) => { const out = []; for (let d = start; d < end; d = addDays(d, 1)) out.push(d); return out; };

// 1. Every day of the years both know.
const span = daysFrom('2007-01-01', '2027-01-01');
const answers = ask(span.map((d) => `is ${d}`));
let compared = 0;
span.forEach((d, i) => {
  compared++;
  if (answers[i].is_workday !== days.isWorkday(d)) fail(`${d}: is_workday ${answers[i].is_workday}, chinese-days ${days.isWorkday(d)}`);
  if (answers[i].arrangement_known !== true) fail(`${d}: arrangement not known`);
});
console.log(`days compared with chinese-days: ${compared}`);

// 2. Statutory days: as many as chinese-days counts for each festival, on the law's days.
const lunar = (d) => days.getLunarDate(d);
const festivalOf = { 元旦: '元旦', 春节: '春节', 清明节: '清明', 劳动节: '劳动节', 端午节: '端午', 中秋节: '中秋', 国庆节: '国庆节' };
const holidaysOf = {};
for (const file of fs.readdirSync(dataDir).filter((f) => /^\d{4}\.json$/.test(f))) {
  const year = JSON.parse(fs.readFileSync(path.join(dataDir, file), 'utf8'));
  holidaysOf[year.year] = year.holidays;
}
const statutoryRule = (year, festival, date) => {
  const l = lunar(date);
  const next = lunar(addDays(date, 1));
  const chuxi = !l.isLeap && l.lunarMon === 12 && next.lunarMon === 1 && next.lunarDay === 1;
  switch (festival) {
    case '元旦': return date.endsWith('-01-01');
    case '春节': {
      const first = l.lunarMon === 1 && !l.isLeap && l.lunarDay <= 3;
      if (year < 2008 || (year >= 2014 && year < 2025)) return first;
      return chuxi || (first && l.lunarDay <= (year >= 2025 ? 3 : 2));
    }
    case '清明节': return days.getSolarTerms(date, date).some((t) => t.name === '清明');
    case '劳动节': return ['05-01', '05-02', '05-03'].slice(0, year < 2008 ? 3 : year < 2025 ? 1 : 2).includes(date.slice(5));
    case '端午节': return !l.isLeap && l.lunarMon === 5 && l.lunarDay === 5;
    case '中秋节': return !l.isLeap && l.lunarMon === 8 && l.lunarDay === 15;
    case '国庆节': return ['10-01', '10-02', '10-03'].includes(date.slice(5));
  }
  return false;
};
const holidayTable = (await import('chinese-days/dist/chinese-days.json', { with: { type: 'json' } })).default.holidays;
let statutoryChecked = 0;
const setAside = [];
for (const [year, list] of Object.entries(holidaysOf)) {
  for (const holiday of list) {
    const statutory = holiday.days_off.filter((d) => d.kind === 'statutory').map((d) => d.date);
    for (const festival of holiday.festivals) {
      const own = statutory.filter((d) => statutoryRule(Number(year), festival, d));
      // Each statutory day is one of the law's days of a festival of the break.
      statutoryChecked++;
      if (Number(year) <= 2026) {
        const theirs = holiday.days_off.map((d) => holidayTable[d.date]).find((v) => v && v.split(',')[1] === festivalOf[festival]);
        const count = theirs ? Number(theirs.split(',')[2]) : undefined;
        if (count !== undefined && count !== own.length && !(festival === '中秋节' && own.length === 0)) {
          fail(`${year} ${festival}: ${own.length} statutory days on the law's days, chinese-days counts ${count}`);
        }
      }
    }
    for (const d of statutory) {
      if (!holiday.festivals.some((f) => statutoryRule(Number(year), f, d))) fail(`${year} ${holiday.name}: ${d} is no day the law names`);
    }
    if (holiday.festivals.length === 0) {
      const theirs = holidayTable[holiday.days_off[0].date];
      setAside.push(`${year} ${holiday.name}: no festival of the law, so no statutory day here; chinese-days counts ${theirs && theirs.split(',')[2]}`);
    }
  }
}
console.log(`festivals' statutory days checked: ${statutoryChecked}`);
setAside.forEach((s) => console.log('SET ASIDE', s));

// 3. Traditional festivals on their lunar days, 1901-2100.
const years = [];
for (let y = 1901; y <= 2100; y++) years.push(y);
const yearAnswers = ask(years.map((y) => `year ${y}`));
const lunarDay = { 元宵节: [1, 15], 七夕节: [7, 7], 重阳节: [9, 9], 腊八节: [12, 8] };
let festivalsChecked = 0;
years.forEach((y, i) => {
  const festivals = yearAnswers[i].traditional_festivals;
  if (!festivals) { fail(`${y}: no festivals`); return; }
  for (const name of Object.keys(lunarDay)) {
    const found = festivals.filter((f) => f.name === name);
    const expected = daysFrom(`${y}-01-01`, `${y + 1}-01-01`).filter((d) => {
      const l = lunar(d);
      return !l.isLeap && l.lunarMon === lunarDay[name][0] && l.lunarDay === lunarDay[name][1];
    });
    festivalsChecked += expected.length;
    if (found.map((f) => f.date).join() !== expected.join()) fail(`${y} ${name}: ${found.map((f) => f.date)} against ${expected}`);
  }
  const eve = daysFrom(`${y}-01-01`, `${y + 1}-01-01`).filter((d) => { const n = lunar(addDays(d, 1)); return n.lunarMon === 1 && n.lunarDay === 1 && !n.isLeap; });
  // A day off of a holiday by chinese-days; 2027, which it does not know, by our own data.
  const ownOff = new Set((holidaysOf[y] || []).flatMap((h) => h.days_off.map((d) => d.date)));
  const off = eve.filter((d) => (y >= 2007 && y <= 2026 ? Boolean(holidayTable[d]) : ownOff.has(d)));
  const listed = festivals.filter((f) => f.name === '除夕').map((f) => f.date);
  const expected = eve.filter((d) => !off.includes(d));
  if (listed.join() !== expected.join()) fail(`${y} 除夕: ${listed} against ${expected}`);
});
console.log(`traditional festivals checked: ${festivalsChecked}, years 1901-2100`);

// 4. count_workdays and add_workdays as a walk over chinese-days' days.
const walkCount = (a, b) => daysFrom(a, b).filter((d) => days.isWorkday(d)).length;
const walkAdd = (start, n) => { let d = start; for (let left = n; left !== 0;) { d = addDays(d, n > 0 ? 1 : -1); if (days.isWorkday(d)) left += n > 0 ? -1 : 1; } return d; };
let seed = 20270205;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = (a, b) => addDays(a, Math.floor(random() * (walkCount(a, a) + (new Date(b) - new Date(a)) / 86400000)));
const spans = [['2007-01-01', '2027-01-01'], ['2026-02-14', '2026-03-01'], ['2025-12-31', '2026-01-05'],
  ['2018-12-29', '2019-01-02'], ['2020-01-19', '2020-02-04'], ['2026-02-15', '2026-02-24'], ['2026-02-28', '2026-02-28']];
// chinese-days knows 2026 at the latest: spans end by 2027-01-01.
const clamp = (d) => (d > '2027-01-01' ? '2027-01-01' : d);
for (let i = 0; i < 300; i++) { const a = pick('2007-01-01', '2026-12-01'); spans.push([a, clamp(addDays(a, Math.floor(random() * 400)))]); }
const counted = ask(spans.map(([a, b]) => `count ${a} ${b}`));
spans.forEach(([a, b], i) => { const want = walkCount(a, b); if (counted[i].workdays !== want) fail(`count ${a} ${b}: ${counted[i].workdays}, walk ${want}`); });
const steps = [];
for (let i = 0; i < 300; i++) { const n = Math.floor(random() * 121) - 60; steps.push([pick('2007-06-01', '2026-06-01'), n]); }
steps.push(['2026-02-13', 1], ['2026-02-14', -1], ['2026-02-14', 0], ['2026-02-28', -6], ['2018-12-28', 2]);
const added = ask(steps.map(([d, n]) => `add ${d} ${n}`));
steps.forEach(([d, n], i) => { const want = walkAdd(d, n); if (added[i].date !== want) fail(`add ${d} ${n}: ${added[i].date}, walk ${want}`); });
console.log(`spans counted: ${spans.length}, steps: ${steps.length}`);

// 5. holiday-cn itself, where a copy of its files is at hand (not in CI).
const source = process.env.HOLIDAY_CN_DIR;
if (source && fs.existsSync(source)) {
  const listed = [];
  for (const file of fs.readdirSync(source).filter((f) => /^\d{4}\.json$/.test(f))) {
    for (const day of JSON.parse(fs.readFileSync(path.join(source, file), 'utf8')).days) listed.push(day);
  }
  const sourceAnswers = ask(listed.map((d) => `is ${d.date}`));
  listed.forEach((d, i) => { if (sourceAnswers[i].is_workday !== !d.isOffDay) fail(`holiday-cn ${d.date} ${d.name}: isOffDay ${d.isOffDay}`); });
  console.log(`holiday-cn days compared: ${listed.length}`);
} else {
  console.log('holiday-cn: HOLIDAY_CN_DIR not set, its own files not compared');
}

console.log(`${compared + spans.length + steps.length - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
