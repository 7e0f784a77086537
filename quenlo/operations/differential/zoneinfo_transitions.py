#!/usr/bin/env python3
"""zone_info's changes of offset against Python's zoneinfo, which reads the system's TZif files
itself: for every zone of the database, the first change of UTC offset strictly after and
strictly before instants of two kinds. Most lie next to the zone's own changes: at a change, a
second either side, hours and up to two days either side, from the changes the TZif file lists
and from those of the zone's rule in far years (2436-2439 around 2437, where Abseil's list of
changes ends, 2400-2500 and 9000-9998). The rest are random over the years 0001-9999 and
1900-2500, and a few fixed years where rules take over.

The oracle: the transitions the TZif file lists (zoneinfo's own reading), then, past the last
of them, the zone's rule as zoneinfo applies it, found year by year from its offsets at each
month's start and bisected to the second. A change of abbreviation or daylight saving flag
alone is no change. The summary gives the corpus' size and how many of its instants lie within
two days of a change of offset, by the oracle; a failure lists its cases.

Usage: zoneinfo_transitions.py TOOL [INSTANTS_PER_ZONE] [SEED]
"""
import bisect
import random
import subprocess
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
from zoneinfo._zoneinfo import ZoneInfo as PythonZoneInfo

FIRST = int(datetime(1, 1, 2, tzinfo=timezone.utc).timestamp())
LAST = int(datetime(9999, 12, 30, tzinfo=timezone.utc).timestamp())
# What datetime can hold in any zone's local time.
LOWEST = -62135596800 + 14 * 3600
HIGHEST = 253402300799 - 14 * 3600


def zone_names():
    names = set()
    with open("/usr/share/zoneinfo/tzdata.zi") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2 and fields[0] == "Z":
                names.add(fields[1])
            elif len(fields) >= 3 and fields[0] == "L":
                names.add(fields[2])
    names.discard("Factory")
    return sorted(names)


class Oracle:
    def __init__(self, name):
        self.zone = ZoneInfo(name)
        own = PythonZoneInfo.no_cache(name)
        self.listed = list(own._trans_utc)
        # After its listed transitions a zone keeps one offset, or follows a rule with
        # daylight saving time (a TZ string of two offsets).
        self.ruled = type(own._tz_after).__name__ == "_TZStr"
        self.year_cache = {}

    def offset(self, t):
        t = min(max(t, LOWEST), HIGHEST)
        return datetime.fromtimestamp(t, self.zone).utcoffset()

    def changes_in_year(self, year):
        """Changes of offset in one calendar year (UTC), past the listed transitions."""
        if year not in self.year_cache:
            found = []
            starts = [int(datetime(year, m, 1, tzinfo=timezone.utc).timestamp()) for m in range(1, 13)]
            starts.append(int(datetime(year + 1, 1, 1, tzinfo=timezone.utc).timestamp())
                          if year < 9999 else LAST + 86400)
            for a, b in zip(starts, starts[1:]):
                if self.offset(a) != self.offset(b):
                    lo, hi = a, b  # offset(lo) differs from offset(hi): the change is in (lo, hi]
                    while hi - lo > 1:
                        mid = (lo + hi) // 2
                        if self.offset(mid) == self.offset(lo):
                            lo = mid
                        else:
                            hi = mid
                    found.append(hi)
            self.year_cache[year] = found
        return self.year_cache[year]

    def real(self, t):
        return self.offset(t - 1) != self.offset(t)

    def candidates_after(self, t):
        i = bisect.bisect_right(self.listed, t)
        for c in self.listed[i:]:
            yield c
        if not self.ruled:
            return
        last = self.listed[-1] if self.listed else FIRST
        year = datetime.fromtimestamp(max(t, last), timezone.utc).year
        for y in range(year, 10000):
            for c in self.changes_in_year(y):
                if c > t and c > last:
                    yield c

    def candidates_before(self, t):
        last = self.listed[-1] if self.listed else FIRST
        if t > last and self.ruled:
            year = datetime.fromtimestamp(t, timezone.utc).year
            stop = datetime.fromtimestamp(last, timezone.utc).year
            for y in range(year, stop - 1, -1):
                for c in reversed(self.changes_in_year(y)):
                    if last < c < t:
                        yield c
        i = bisect.bisect_left(self.listed, t)
        for c in reversed(self.listed[:i]):
            yield c

    def next(self, t):
        for c in self.candidates_after(t):
            if c > LAST:
                return None
            if self.real(c):
                return c
        return None

    def previous(self, t):
        for c in self.candidates_before(t):
            if c < FIRST:
                return None
            if self.real(c):
                return c
        return None


def utc(year, month=1, day=1):
    return int(datetime(year, month, day, tzinfo=timezone.utc).timestamp())


def changes_to_draw(oracle, rng, count):
    """Changes of the zone's offset: listed ones, and for a zone with a rule, half from far
    years, where only the rule gives them."""
    listed = [c for c in oracle.listed if FIRST <= c <= LAST and oracle.real(c)]
    far = []
    if oracle.ruled:
        years = [2436, 2437, 2438, 2439] + [rng.randint(2400, 2500) for _ in range(3)]
        years += [rng.randint(9000, 9998) for _ in range(2)]
        for year in years:
            last = listed[-1] if listed else FIRST
            far += [c for c in oracle.changes_in_year(year) if c > last]
    drawn = []
    for k in range(count):
        pool = far if far and (k % 2 or not listed) else listed
        if pool:
            drawn.append(rng.choice(pool))
    return drawn


def instants_near(change, rng):
    """At a change, a second before or after it, and within hours and two days either side."""
    side = rng.choice([-1, 1])
    return [change + rng.choice([-1, 0, 1]), change + rng.choice([-1, 0, 1]),
            change + side * rng.randint(1, 6 * 3600),
            change - side * rng.randint(6 * 3600, 2 * 86400)]


def main():
    tool = sys.argv[1]
    per_zone = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20270103
    rng = random.Random(seed)
    edges = [utc(y, 6)
             for y in (1850, 1970, 2019, 2036, 2037, 2038, 2087, 2436, 2437, 2438, 3000, 9998)]
    edges.append(utc(9999, 12))
    oracles = {}
    cases = []
    for name in zone_names():
        oracle = oracles[name] = Oracle(name)
        instants = [rng.randint(FIRST, LAST) for _ in range(per_zone)]
        instants += [rng.randint(utc(1900), utc(2500)) for _ in range(per_zone)]
        instants += rng.sample(edges, 3)
        for change in changes_to_draw(oracle, rng, per_zone):
            instants += instants_near(change, rng)
        cases += [(name, min(max(t, FIRST), LAST)) for t in instants]
    for name, t in [("America/New_York", edges[8] + 200 * 86400), ("Europe/London", edges[9]),
                    ("America/Sao_Paulo", edges[3]), ("Africa/Casablanca", edges[6] + 86400),
                    ("Australia/Lord_Howe", edges[10])]:
        cases.append((name, t))
    text = "".join(f"{name} {t}\n" for name, t in cases)
    run = subprocess.run([tool], input=text.encode(), capture_output=True, check=True)
    answers = run.stdout.decode().splitlines()
    failures = []
    near = 0
    for (name, t), answer in zip(cases, answers):
        oracle = oracles[name]
        n, p = oracle.next(t), oracle.previous(t)
        close = oracle.next(t - 2 * 86400 - 1)
        near += close is not None and close <= t + 2 * 86400
        expected = f"{n if n is not None else '-'} {p if p is not None else '-'}"
        if answer != expected:
            failures.append(f"{name} at {t}: quenlo {answer}, zoneinfo {expected}")
    print(f"{len(cases)} instants in {len(oracles)} zones, {near} within two days of a change of "
          f"offset, seed {seed}: {len(failures)} differ")
    for line in failures[:20]:
        print(line)
    return 1 if failures or len(answers) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
