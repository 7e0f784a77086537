#!/usr/bin/env python3
"""Writes quenlo/holidays/data/cn/<year>.json, China's public holidays as the State Council announced
them, one file a year.

The source is holiday-cn (https://github.com/NateScarlet/holiday-cn, MIT licence): one JSON file a
year (the year of the notice's title), each day of the arrangement with its name, its date and
isOffDay (true: a day off; false: a make-up working day, 调休上班), and the addresses of the
notices it was read from. A day the source does not list is an ordinary day: Monday to Friday at
work, Saturday and Sunday off; the source leaves out the weekend days that join a holiday
("与周末连休"), which this script puts back into the holiday's days off as weekend days.

Which days off are statutory holidays (法定节假日, whose work the Labour Law pays at three times)
is not in the source: 《全国年节及纪念日放假办法》 names them, and the script applies the version in
force in the notice's year (STATUTORY_RULES, with the acts that made each version). Days of the
Chinese calendar (除夕, 正月初一 to 初三, 端午 = 五月初五, 中秋 = 八月十五) and 清明 (the day the sun
reaches 15 degrees of ecliptic longitude) come from new moons and the sun's longitude computed
here (Meeus, Astronomical Algorithms, 2nd ed., chapters 25, 47 and 49, with Espenak and Meeus's
polynomial for delta T), each on its day in UTC+8; the notice's own days show which new moon
starts the month (the 端午节 holiday holds 五月初五), so the script needs no month numbering. Where
a new moon falls within NEW_MOON_MARGIN of midnight, or the sun reaches 15 degrees within
TERM_MARGIN of it, the arithmetic could name the wrong day, and the script stops. Every statutory
day must be one of the source's days off, or the script stops.

Each day off is statutory, weekend (a Saturday or Sunday off that is not statutory) or swapped (a
weekday off that is not statutory: a rest day moved from a make-up working day by 调休, or in
2020 the days by which a later notice lengthened 春节).

Run, with a checkout (or a copy of the year files) of holiday-cn at commit COMMIT (--commit-of
YEAR=COMMIT for a year's file of another commit):
  python3 scripts/holidays.py HOLIDAY_CN_DIR --commit COMMIT [--commit-of YEAR=COMMIT]
The files of quenlo/holidays/data/cn were written from holiday-cn at d4e53bf2143d (2026-08-07)
for 2007-2026 (the snapshot fetched), and 2027.json at a91748e8d6dd, a later commit, the first
seen with the 2027 notice (of 2026-11).
It writes one file a year the source has days for (into --out, quenlo/holidays/data/cn by
default) and prints each holiday with its statutory days. The same inputs give the same files.
"""

import argparse
import datetime
import json
import math
import sys
from pathlib import Path

SOURCE_NAME = "holiday-cn"
SOURCE_URL = "https://github.com/NateScarlet/holiday-cn"
SOURCE_LICENCE = "MIT"

# The source's names of a holiday, each to the festivals its days off hold; the first festival
# names the holiday. Combined holidays keep the notice's own name.
FESTIVALS_OF = {
    "元旦": ["元旦"],
    "春节": ["春节"],
    "清明节": ["清明节"],
    "劳动节": ["劳动节"],
    "“五一”": ["劳动节"],
    "“五一”国际劳动节": ["劳动节"],
    "端午节": ["端午节"],
    "中秋节": ["中秋节"],
    "国庆节": ["国庆节"],
    "“十一”": ["国庆节"],
    "国庆节、中秋节": ["国庆节", "中秋节"],
    "中秋节、国庆节": ["中秋节", "国庆节"],
    # 2015's day off for the 70th anniversary, by its own notice; no festival of the 办法.
    "抗日战争暨世界反法西斯战争胜利70周年纪念日": [],
}
ENGLISH = {
    "元旦": "New Year's Day",
    "春节": "Spring Festival",
    "清明节": "Qingming Festival",
    "劳动节": "Labour Day",
    "端午节": "Dragon Boat Festival",
    "中秋节": "Mid-Autumn Festival",
    "国庆节": "National Day",
    "抗日战争暨世界反法西斯战争胜利70周年纪念日": (
        "70th anniversary of the victory of the Chinese People's War of Resistance against "
        "Japanese Aggression and the World Anti-Fascist War"
    ),
}
CANONICAL_NAME = {"“五一”": "劳动节", "“五一”国际劳动节": "劳动节", "“十一”": "国庆节"}

# 《全国年节及纪念日放假办法》, by the year its version took effect: the statutory days of each
# festival. Day names: a date "MM-DD", or a day of the Chinese calendar (chuxi: 除夕, the last day
# of the twelfth month; chuyi, chuer, chusan: 正月初一 to 初三; duanwu: 五月初五; zhongqiu: 八月十五)
# or qingming (the day of the solar term).
STATUTORY_RULES = [
    # 国务院《关于修改〈全国年节及纪念日放假办法〉的决定》, 1999-09-18 (国务院令第270号), in force
    # from 1999-10-01 until 2007-12-31: 新年 1, 春节 3 (正月初一、初二、初三), 劳动节 3, 国庆节 3.
    # The 2007 notice (国办发明电〔2006〕49号) names the same days.
    (1999, "国务院令第270号（1999年9月18日）", {
        "元旦": ["01-01"],
        "春节": ["chuyi", "chuer", "chusan"],
        "劳动节": ["05-01", "05-02", "05-03"],
        "国庆节": ["10-01", "10-02", "10-03"],
    }),
    # 2007-12-14 (国务院令第513号), from 2008-01-01: 春节 3 (除夕、正月初一、初二), 清明节 1,
    # 劳动节 1, 端午节 1, 中秋节 1 added or changed.
    (2008, "国务院令第513号（2007年12月14日）", {
        "元旦": ["01-01"],
        "春节": ["chuxi", "chuyi", "chuer"],
        "清明节": ["qingming"],
        "劳动节": ["05-01"],
        "端午节": ["duanwu"],
        "中秋节": ["zhongqiu"],
        "国庆节": ["10-01", "10-02", "10-03"],
    }),
    # 2013-12-11 (国务院令第644号), from 2014-01-01: 春节 3 (正月初一、初二、初三).
    (2014, "国务院令第644号（2013年12月11日）", {
        "元旦": ["01-01"],
        "春节": ["chuyi", "chuer", "chusan"],
        "清明节": ["qingming"],
        "劳动节": ["05-01"],
        "端午节": ["duanwu"],
        "中秋节": ["zhongqiu"],
        "国庆节": ["10-01", "10-02", "10-03"],
    }),
    # 2024-11-10 (国务院令第795号), from 2025-01-01: 春节 4 (除夕、正月初一至初三), 劳动节 2.
    # https://www.gov.cn/zhengce/content/202411/content_6986380.htm
    (2025, "国务院令第795号（2024年11月10日）", {
        "元旦": ["01-01"],
        "春节": ["chuxi", "chuyi", "chuer", "chusan"],
        "清明节": ["qingming"],
        "劳动节": ["05-01", "05-02"],
        "端午节": ["duanwu"],
        "中秋节": ["zhongqiu"],
        "国庆节": ["10-01", "10-02", "10-03"],
    }),
]
LAW_TITLE = "全国年节及纪念日放假办法"

# Notices other than a year's own arrangement (whose title is ANNUAL_TITLE), and the holiday
# each changed; holiday-cn's scripts/fetch.py reads the first and the third by hand.
LATER_NOTICES = {
    "http://www.gov.cn/zhengce/zhengceku/2015-05/13/content_9742.htm": (
        "国务院关于中国人民抗日战争暨世界反法西斯战争胜利70周年纪念日调休放假的通知",
        "抗日战争暨世界反法西斯战争胜利70周年纪念日",
    ),
    "http://www.gov.cn/zhengce/zhengceku/2019-03/22/content_5375877.htm": (
        "国务院办公厅关于调整2019年劳动节假期安排的通知",
        "劳动节",
    ),
    "http://www.gov.cn/zhengce/zhengceku/2020-01/27/content_5472352.htm": (
        "国务院办公厅关于延长2020年春节假期的通知",
        "春节",
    ),
}
ANNUAL_TITLE = "国务院办公厅关于{year}年部分节假日安排的通知"

NEW_MOON_MARGIN = datetime.timedelta(minutes=2)
TERM_MARGIN = datetime.timedelta(minutes=15)
BEIJING = datetime.timezone(datetime.timedelta(hours=8))
J2000 = 2451545.0


def delta_t_seconds(year):
    """TT - UT (Espenak and Meeus, NASA's Five Millennium Canon of Solar Eclipses)."""
    if 2005 <= year < 2050:
        t = year - 2000
        return 62.92 + 0.32217 * t + 0.005589 * t * t
    if 2050 <= year < 2150:
        u = (year - 1820) / 100
        return -20 + 32 * u * u - 0.5628 * (2150 - year)
    if 1986 <= year < 2005:
        t = year - 2000
        return (63.86 + 0.3345 * t - 0.060374 * t**2 + 0.0017275 * t**3
                + 0.000651814 * t**4 + 0.00002373599 * t**5)
    sys.exit(f"no delta T for {year}: the script serves 1986-2149")


def instant_of(jde):
    """The UTC instant of a Julian Ephemeris Day."""
    utc_guess = datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc) + datetime.timedelta(
        days=jde - J2000)
    return utc_guess - datetime.timedelta(seconds=delta_t_seconds(utc_guess.year))


def sin_deg(x):
    return math.sin(math.radians(x))


def new_moon_jde(k):
    """Meeus chapter 49: the true new moon of lunation k (k = 0 near 2000-01-06)."""
    t = k / 1236.85
    jde = (2451550.09766 + 29.530588861 * k + 0.00015437 * t**2 - 0.000000150 * t**3
           + 0.00000000073 * t**4)
    e = 1 - 0.002516 * t - 0.0000074 * t**2
    m = 2.5534 + 29.10535670 * k - 0.0000014 * t**2 - 0.00000011 * t**3
    mp = 201.5643 + 385.81693528 * k + 0.0107582 * t**2 + 0.00001238 * t**3 - 0.000000058 * t**4
    f = 160.7108 + 390.67050284 * k - 0.0016118 * t**2 - 0.00000227 * t**3 + 0.000000011 * t**4
    om = 124.7746 - 1.56375588 * k + 0.0020672 * t**2 + 0.00000215 * t**3
    terms = [
        (-0.40720, 1, mp), (0.17241, e, m), (0.01608, 1, 2 * mp), (0.01039, 1, 2 * f),
        (0.00739, e, mp - m), (-0.00514, e, mp + m), (0.00208, e * e, 2 * m),
        (-0.00111, 1, mp - 2 * f), (-0.00057, 1, mp + 2 * f), (0.00056, e, 2 * mp + m),
        (-0.00042, 1, 3 * mp), (0.00042, e, m + 2 * f), (0.00038, e, m - 2 * f),
        (-0.00024, e, 2 * mp - m), (-0.00017, 1, om), (-0.00007, 1, mp + 2 * m),
        (0.00004, 1, 2 * mp - 2 * f), (0.00004, 1, 3 * m), (0.00003, 1, mp + m - 2 * f),
        (0.00003, 1, 2 * mp + 2 * f), (-0.00003, 1, mp + m + 2 * f), (0.00003, 1, mp - m + 2 * f),
        (-0.00002, 1, mp - m - 2 * f), (-0.00002, 1, 3 * mp + m), (0.00002, 1, 4 * mp),
    ]
    jde += sum(c * factor * sin_deg(arg) for c, factor, arg in terms)
    planetary = [
        (0.000325, 299.77 + 0.107408 * k - 0.009173 * t**2), (0.000165, 251.88 + 0.016321 * k),
        (0.000164, 251.83 + 26.651886 * k), (0.000126, 349.42 + 36.412478 * k),
        (0.000110, 84.66 + 18.206239 * k), (0.000062, 141.74 + 53.303771 * k),
        (0.000060, 207.14 + 2.453732 * k), (0.000056, 154.84 + 7.306860 * k),
        (0.000047, 34.52 + 27.261239 * k), (0.000042, 207.19 + 0.121824 * k),
        (0.000040, 291.34 + 1.844379 * k), (0.000037, 161.72 + 24.198154 * k),
        (0.000035, 239.56 + 25.513099 * k), (0.000023, 331.55 + 3.592518 * k),
    ]
    return jde + sum(c * sin_deg(arg) for c, arg in planetary)


def sun_longitude(jde):
    """Meeus chapter 25 (lower accuracy, 0.01 degree): the sun's apparent longitude, degrees."""
    t = (jde - J2000) / 36525
    l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t
    m = 357.52911 + 35999.05029 * t - 0.0001537 * t * t
    c = ((1.914602 - 0.004817 * t - 0.000014 * t * t) * sin_deg(m)
         + (0.019993 - 0.000101 * t) * sin_deg(2 * m) + 0.000289 * sin_deg(3 * m))
    omega = 125.04 - 1934.136 * t
    return (l0 + c - 0.00569 - 0.00478 * sin_deg(omega)) % 360


def sun_reaches(longitude, near_jde):
    jde = near_jde
    for _ in range(20):
        step = ((longitude - sun_longitude(jde) + 180) % 360 - 180) * 365.2422 / 360
        jde += step
        if abs(step) < 1e-7:
            break
    return jde


def beijing_day(instant, margin, what):
    local = instant.astimezone(BEIJING)
    midnight = local.replace(hour=0, minute=0, second=0, microsecond=0)
    nearest = min(local - midnight, midnight + datetime.timedelta(days=1) - local)
    if nearest < margin:
        sys.exit(f"{what} at {local.isoformat()} is too near midnight for this arithmetic to name "
                 "its day; take the day from an ephemeris and say so here")
    return local.date()


def new_moon_days(year):
    """The days (UTC+8) of the new moons from November of the year before to December."""
    first = math.floor((year - 1 - 2000 + 10 / 12) * 12.3685) - 1
    days = []
    for k in range(first, first + 16):
        instant = instant_of(new_moon_jde(k))
        days.append(beijing_day(instant, NEW_MOON_MARGIN, f"the new moon of lunation {k}"))
    return days


def qingming_day(year):
    near = J2000 + (datetime.date(year, 4, 5) - datetime.date(2000, 1, 1)).days - 0.5
    return beijing_day(instant_of(sun_reaches(15.0, near)), TERM_MARGIN, f"清明 {year}")


def month_start(new_moons, offset, off_days, festival):
    """The new moon day whose day `offset` of the month is one of the holiday's days off."""
    found = [d for d in new_moons if d + datetime.timedelta(days=offset) in off_days]
    if len(found) != 1:
        sys.exit(f"{festival}: {len(found)} months fit its days off {sorted(off_days)}")
    return found[0]


def rule_of(year):
    chosen = None
    for since, act, rule in STATUTORY_RULES:
        if year >= since:
            chosen = (act, rule)
    if chosen is None:
        sys.exit(f"no version of the 办法 is encoded for {year}")
    return chosen


def statutory_days(year, festival, off_days, new_moons):
    act, rule = rule_of(year)
    names = rule.get(festival, [])
    days = []
    for name in names:
        if name[0].isdigit():
            days.append(datetime.date.fromisoformat(f"{year}-{name}"))
        elif name == "qingming":
            days.append(qingming_day(year))
        else:
            offsets = {"chuxi": -1, "chuyi": 0, "chuer": 1, "chusan": 2, "duanwu": 4, "zhongqiu": 14}
            # 初一 is always a day off of 春节; 五月初五 of 端午节, 八月十五 of 中秋节.
            anchor = {"chuxi": 0, "chuyi": 0, "chuer": 0, "chusan": 0,
                      "duanwu": 4, "zhongqiu": 14}[name]
            start = month_start(new_moons, anchor, off_days, festival)
            days.append(start + datetime.timedelta(days=offsets[name]))
    missing = [d for d in days if d not in off_days]
    if missing:
        sys.exit(f"{year} {festival}: statutory days {missing} are not days off in the source")
    return days, act


def weekend(day):
    return day.weekday() >= 5


def holidays_of(year, source):
    """The year's holidays, in the order of their first day."""
    by_name = {}
    for entry in source["days"]:
        name = entry["name"]
        if name not in FESTIVALS_OF:
            sys.exit(f"{year}: the source names a holiday {name!r} this script does not know: add it "
                     "to FESTIVALS_OF and ENGLISH")
        group = by_name.setdefault(name, {"off": set(), "work": set()})
        day = datetime.date.fromisoformat(entry["date"])
        group["off" if entry["isOffDay"] else "work"].add(day)
    listed_work = {d for g in by_name.values() for d in g["work"]}
    listed_off = {d for g in by_name.values() for d in g["off"]}
    new_moons = new_moon_days(year)
    papers = source["papers"]
    annual = [p for p in papers if p not in LATER_NOTICES]
    if len(annual) != 1:
        sys.exit(f"{year}: {len(annual)} notices of the year's arrangement among {papers}")
    holidays = []
    for name, group in by_name.items():
        off = set(group["off"])
        if off:
            # Weekend days within and beside the listed days are part of the same break.
            day = min(off)
            while day < max(off):
                day += datetime.timedelta(days=1)
                if weekend(day) and day not in listed_work:
                    off.add(day)
            for step in (-1, 1):
                day = (min(off) if step < 0 else max(off)) + datetime.timedelta(days=step)
                while weekend(day) and day not in listed_work and day not in listed_off:
                    off.add(day)
                    day += datetime.timedelta(days=step)
        festivals = FESTIVALS_OF[name]
        statutory = []
        acts = set()
        for festival in festivals:
            days, act = statutory_days(year, festival, group["off"], new_moons)
            # 中秋 can fall on a statutory day of 国庆 (2009-10-03, 2020-10-01): one day.
            statutory += [d for d in days if d not in statutory]
            if days:
                acts.add(act)
        canonical = CANONICAL_NAME.get(name, name)
        english = " and ".join(ENGLISH[f] for f in festivals) if festivals else ENGLISH[name]
        notices = [{"title": ANNUAL_TITLE.format(year=year), "url": annual[0]}]
        for paper in papers:
            if paper in LATER_NOTICES and LATER_NOTICES[paper][1] == canonical:
                notices.append({"title": LATER_NOTICES[paper][0], "url": paper})
        if canonical == "抗日战争暨世界反法西斯战争胜利70周年纪念日":
            notices = notices[1:]
        days_off = []
        for day in sorted(off):
            kind = "statutory" if day in statutory else "weekend" if weekend(day) else "swapped"
            days_off.append({"date": day.isoformat(), "kind": kind})
        holidays.append({
            "name": canonical,
            "english": english,
            "festivals": festivals,
            "days_off": days_off,
            "statutory_days": len(statutory),
            "make_up_workdays": [d.isoformat() for d in sorted(group["work"])],
            "notices": notices,
            "law": sorted(acts),
        })
    holidays.sort(key=lambda h: min([h["days_off"][0]["date"]] if h["days_off"] else
                                    h["make_up_workdays"]))
    return holidays


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", type=Path, help="holiday-cn's files, <year>.json")
    parser.add_argument("--commit", required=True, help="holiday-cn's commit the files are of")
    parser.add_argument("--commit-of", action="append", default=[], metavar="YEAR=COMMIT",
                        help="a year's file taken from another commit")
    parser.add_argument("--out", type=Path,
                        default=Path(__file__).resolve().parent.parent / "quenlo/holidays/data/cn")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    commits = dict(item.split("=", 1) for item in args.commit_of)
    seen = {}
    for path in sorted(args.source.glob("[0-9][0-9][0-9][0-9].json")):
        source = json.loads(path.read_text(encoding="utf-8"))
        year = source["year"]
        if str(year) != path.stem:
            sys.exit(f"{path} holds the year {year}")
        if not source["days"]:
            print(f"{year}: no arrangement announced yet, left out")
            continue
        for entry in source["days"]:
            if entry["date"] in seen:
                sys.exit(f"{entry['date']} is in both {seen[entry['date']]} and {year}")
            seen[entry["date"]] = year
        holidays = holidays_of(year, source)
        document = {
            "country": "CN",
            "year": year,
            "source": {"name": SOURCE_NAME, "url": SOURCE_URL, "commit": commits.get(str(year), args.commit),
                       "file": path.name, "licence": SOURCE_LICENCE},
            "law": LAW_TITLE,
            "holidays": holidays,
        }
        text = json.dumps(document, ensure_ascii=False, indent=1) + "\n"
        (args.out / f"{year}.json").write_text(text, encoding="utf-8")
        summary = "; ".join(
            f"{h['name']} {len(h['days_off'])} off, statutory "
            + ",".join(d["date"][5:] for d in h["days_off"] if d["kind"] == "statutory")
            + (", make-up " + ",".join(d[5:] for d in h["make_up_workdays"])
               if h["make_up_workdays"] else "")
            for h in holidays)
        print(f"{year}: {summary}")


if __name__ == "__main__":
    main()
