#!/usr/bin/env bash
# Builds the package with scripts/package.sh and judges it as Debian does: lintian --pedantic
# finds no error and no warning; the package holds the programs, their man pages, the unit,
# the documentation and the holiday files, depends on what the programs link and on tzdata,
# carries the maintainer scripts that enable, start, restart and stop the service, and its
# programs are built with Debian's hardening flags. Usage: check.sh SOURCE_DIR.
set -euo pipefail
src=$1
deb=$(bash "$src/scripts/package.sh" | tail -n 1)
fail() {
  echo "FAIL: $*"
  exit 1
}
echo "== $deb"
dpkg-deb -I "$deb"
contents=$(dpkg-deb -c "$deb")
echo "$contents" | awk '{print $6}'

for path in ./usr/bin/quenlo ./usr/bin/vantrel ./lib/systemd/system/quenlo.service \
    ./usr/share/man/man8/quenlo.8.gz ./usr/share/man/man1/vantrel.1.gz \
    ./usr/share/doc/quenlo/README.md.gz ./usr/share/doc/quenlo/copyright \
    ./usr/share/doc/quenlo/changelog.gz ./usr/share/doc/quenlo/examples/nginx-site.conf; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
[ "$(grep -c ' ./usr/bin/.' <<<"$contents")" = 2 ] || fail "only the two programs belong in /usr/bin"
# China's holidays, one file a year from 2007 (scripts/holidays.py writes them), read at start.
for year in 2007 2027; do
  grep -q " ./usr/share/quenlo/holidays/cn/$year.json\$" <<<"$contents" ||
    fail "the holiday file of $year is not in the package"
done
holiday_files=$(grep -c ' ./usr/share/quenlo/holidays/cn/[0-9]\{4\}\.json$' <<<"$contents")
[ "$holiday_files" = "$(ls "$src"/quenlo/holidays/data/cn/[0-9][0-9][0-9][0-9].json | wc -l)" ] ||
  fail "the package holds $holiday_files holiday files, the sources more"

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in tzdata libcurl4 libutf8proc2 libboost-json1.81.0 libc6 'libstdc\+\+6'; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "no dependency on $dependency: $depends"
done
version=$(dpkg-deb -f "$deb" Version)
grep -q "VERSION $version " "$src/CMakeLists.txt" || fail "debian/changelog's $version is not the project's version"

# The maintainer scripts debhelper writes from the unit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
grep -q 'deb-systemd-helper.*enable' "$work/control/postinst" || fail "postinst does not enable the unit"
grep -q '_dh_action=start' "$work/control/postinst" || fail "postinst does not start the service"
grep -q '_dh_action=restart' "$work/control/postinst" || fail "postinst does not restart on upgrade"
grep -q 'daemon-reload' "$work/control/postinst" || fail "postinst does not reload systemd"
grep -q 'deb-systemd-invoke.*stop' "$work/control/prerm" || fail "prerm does not stop the service"
grep -q 'deb-systemd-helper purge' "$work/control/postrm" || fail "postrm does not purge the unit's state"

# Fortify, stack protector, relro and now, PIE, in both programs.
dpkg-deb -x "$deb" "$work/root"
for program in quenlo vantrel; do
  elf="$work/root/usr/bin/$program"
  # Read whole before grep looks: grep -q stops early, which pipefail would count a failure.
  dynamic=$(readelf -W -d "$elf")
  symbols=$(readelf -W --dyn-syms "$elf")
  grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$program: not linked with -z now"
  readelf -W -l "$elf" | grep -c GNU_RELRO >/dev/null || fail "$program: no relro"
  [ "$(readelf -h "$elf" | awk '/Type:/ {print $2}')" = DYN ] || fail "$program: not PIE"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -Eq '__[a-z]+_chk@' <<<"$symbols" || fail "$program: no fortified functions"
done

echo "== lintian --pedantic"
lintian --pedantic --info --display-info --fail-on error,warning "$deb" | tee "$work/lintian.txt"
if grep -Eq '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian reports errors or warnings"
fi
echo "no error, no warning"
