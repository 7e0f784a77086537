#!/usr/bin/python3
"""convert_time against Python's zoneinfo, an independent reader of the same tz database.

Random instants of the years 0001-9999 between random zones of the database, written either as
a local time of the source zone or with an offset of their own, go to conversion_answers; each
answer must be the one that zoneinfo computes: the datetimes, offsets and DST flags of both
sides and the difference of the offsets, or the failure for a local time that does not exist or
a time outside the four-digit years. Usage: zoneinfo_conversions.py ANSWERS [COUNT] [SEED].
"""
import datetime as dt
import json
import random
import subprocess
import sys
import zoneinfo

UTC = dt.timezone.utc
FIRST = dt.datetime(1, 1, 1, tzinfo=UTC).timestamp()
LAST = dt.datetime(9999, 12, 31, 23, 59, 59, tzinfo=UTC).timestamp()


def offset_text(seconds):
    # Seconds are written where the offset has them (local mean time), as Temporal writes them.
    magnitude = abs(seconds)
    text = "%s%02d:%02d" % ("-" if seconds < 0 else "+", magnitude // 3600, magnitude // 60 % 60)
    return text + (":%02d" % (magnitude % 60) if magnitude % 60 else "")


def datetime_text(local):
    seconds = int(local.utcoffset().total_seconds())
    zone = "Z" if seconds == 0 else offset_text(seconds)
    return local.strftime("%Y-%m-%dT%H:%M:%S").rjust(19, "0") + zone


def hours_text(seconds):
    hours = abs(seconds) / 3600
    text = str(int(hours)) if hours.is_integer() else repr(hours)
    return ("-" if seconds < 0 else "+") + text + "h"


def side(instant, name, shift):
    local = instant.astimezone(zoneinfo.ZoneInfo(name))
    year = local.year - shift
    if not 1 <= year <= 9999:
        raise OverflowError
    dst = local.dst()
    text = datetime_text(local)
    return {
        "datetime": "%04d" % year + text[text.index("-"):],
        "is_dst": dst is not None and dst != dt.timedelta(0),
        "timezone": name,
        "utc_offset": offset_text(int(local.utcoffset().total_seconds())),
    }, int(local.utcoffset().total_seconds())


def expected(source, text, target, wall, offset):
    """The answer zoneinfo gives, or the failure message."""
    # Python's datetime ends at the years 1 and 9999 even for the UTC instant between two zones
    # that both lie inside them. Near those ends the work is done 400 years inward, a whole
    # Gregorian cycle: there every zone keeps its local mean time (before) or repeats its
    # rule of today (after), so offsets and DST are those of the real instant.
    shift = 400 if wall.year <= 2 else -400 if wall.year >= 9998 else 0
    wall = wall.replace(year=wall.year + shift)
    try:
        if offset is None:
            zone = zoneinfo.ZoneInfo(source)
            local = wall.replace(tzinfo=zone, fold=0)  # a repeated time: its first occurrence
            instant = local.astimezone(UTC)
            if instant.astimezone(zone).replace(tzinfo=None) != wall:
                return None, "时间转换失败: 本地时间不存在"
        else:
            instant = wall.replace(tzinfo=dt.timezone(dt.timedelta(seconds=offset)))
            instant = instant.astimezone(UTC)
        src, src_offset = side(instant, source, shift)
        dst, dst_offset = side(instant, target, shift)
    except (OverflowError, ValueError):
        return None, "时间转换失败: 无效的时间"
    return {"source": src, "target": dst,
            "time_difference": hours_text(dst_offset - src_offset)}, "时间转换成功"


def main():
    answers = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20270102
    rng = random.Random(seed)
    zones = sorted(zoneinfo.available_timezones() - {"Factory", "localtime"})
    cases = []
    for _ in range(count):
        source, target = rng.choice(zones), rng.choice(zones)
        # Edges of the calendar as often as the middle of it.
        at = rng.choice([rng.uniform(FIRST, LAST), rng.uniform(FIRST, FIRST + 2 * 86400),
                         rng.uniform(LAST - 2 * 86400, LAST)])
        wall = dt.datetime.fromtimestamp(int(at), UTC).replace(tzinfo=None)
        if rng.random() < 0.5:
            offset = None
            text = wall.strftime("%Y-%m-%d %H:%M:%S").rjust(19, "0")
        else:
            offset = rng.randrange(-23 * 60 - 59, 23 * 60 + 60) * 60
            text = wall.strftime("%Y-%m-%dT%H:%M:%S").rjust(19, "0") + (
                "Z" if offset == 0 else offset_text(offset))
        cases.append((source, text, target, wall, offset))
    given = "".join("%s\t%s\t%s\n" % c[:3] for c in cases)
    run = subprocess.run([answers], input=given.encode(), capture_output=True, check=True)
    lines = run.stdout.decode().splitlines()
    if len(lines) != len(cases):
        sys.exit("%d answers for %d requests (seed %d)" % (len(lines), len(cases), seed))
    wrong = 0
    outcomes = {"success": 0, "failure": 0}
    for case, line in zip(cases, lines):
        result, message = expected(*case)
        answer = json.loads(line)
        outcomes["success" if answer["success"] else "failure"] += 1
        if answer["message"] != message or answer["result"] != result:
            wrong += 1
            if wrong <= 10:
                print("differs: %s | %s | %s\n  quenlo:   %s\n  zoneinfo: %s %s"
                      % (case[0], case[1], case[2], line,
                         message, json.dumps(result, ensure_ascii=False)))
    print("%d conversions over %d zones, %d answered, %d refused, %d differ (seed %d)"
          % (len(cases), len(zones), outcomes["success"], outcomes["failure"], wrong, seed))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
