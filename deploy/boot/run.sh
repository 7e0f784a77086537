#!/usr/bin/env bash
# The package under a real systemd: a minimal Debian 12 (debootstrapped once, then kept as a
# tarball in QUENLO_BOOT_CACHE, /var/cache/quenlo-tests by default) is booted with
# systemd-nspawn on a private network, the package built by scripts/package.sh is installed
# in it, and the service is checked as an operator meets it: active and enabled once
# installed; /health answers as soon as `systemctl restart` returns; a submit and a stream
# work inside the sandbox; after SIGKILL it serves again within 5 s; `systemctl stop` ends with
# Result=success and the start and orderly-stop records in the journal; systemd-analyze
# security rates it at most 2.0; purging leaves no unit, process or file behind.
# Usage: run.sh PACKAGE_DIR. Needs root; exits 77 (skipped) otherwise.
set -uo pipefail
packages=$1
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
for tool in debootstrap systemd-nspawn nsenter; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/deps.sh --tests)"; exit 77; }
done
deb=$(ls "$packages"/quenlo_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $packages (scripts/package.sh builds it)"; exit 1; }

cache=${QUENLO_BOOT_CACHE:-/var/cache/quenlo-tests}
# The package's own dependencies go into the tree, so that installing it needs no network.
depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/ //g')
key=$(printf '%s' "$depends" | sha256sum | cut -c1-12)
tarball="$cache/bookworm-minbase-$key.tar"
work=$(mktemp -d /tmp/quenlo-boot.XXXXXX)
tree="$work/tree"
nspawn=""
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

started=$(date +%s.%N)
elapsed() { awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }'; }
if [ -f "$tarball" ]; then
  mkdir -p "$tree" && tar -xf "$tarball" -C "$tree" || exit 1
  echo "tree: from $tarball"
else
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  mirror=${mirror:-http://deb.debian.org/debian}
  if ! debootstrap --variant=minbase --include="systemd,systemd-sysv,dbus,curl,${depends//|/,}" \
      bookworm "$tree" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    exit 1
  fi
  rm -rf "$tree"/var/cache/apt/archives/*.deb
  mkdir -p "$cache" && tar -cf "$tarball.part" -C "$tree" . && mv "$tarball.part" "$tarball"
  echo "tree: debootstrapped from $mirror and kept in $tarball"
fi
cp "$deb" "$tree/root/quenlo.deb"

machine="quenlo-boot-$$"
systemd-nspawn -b -D "$tree" -M "$machine" --register=no --keep-unit --private-network \
  --console=passive >"$work/nspawn.log" 2>&1 &
nspawn=$!
# The box's PID 1 is the nspawn process's child, once systemd runs there.
pid1=""
state=""
for _ in $(seq 600); do
  pid1=$(awk '{print $1}' "/proc/$nspawn/task/$nspawn/children" 2>/dev/null)
  if [ -n "$pid1" ] && [ "$(cat "/proc/$pid1/comm" 2>/dev/null)" = systemd ]; then
    state=$(timeout 10 nsenter -t "$pid1" -a systemctl is-system-running --wait 2>/dev/null)
    case "$state" in running | degraded) break ;; esac
  fi
  sleep 0.1
done
case "$state" in
  running | degraded) echo "box: $state after $(elapsed) s" ;;
  *) cat "$work/nspawn.log"; echo "the box did not boot (state: ${state:-none})"; exit 1 ;;
esac
box() { nsenter -t "$pid1" -a "$@"; }

failures=0
check() {  # check NAME COMMAND...: runs the command in the box, reports
  local name=$1
  shift
  if out=$("$@" 2>&1); then
    echo "ok   $name${out:+ ($(tail -n 1 <<<"$out"))}"
  else
    echo "FAIL $name"
    echo "$out" | sed 's/^/     /' | tail -n 20
    failures=$((failures + 1))
  fi
}

check "install" box dpkg -i /root/quenlo.deb
check "active right after the install" box sh -c '[ "$(systemctl is-active quenlo)" = active ]'
check "enabled right after the install" box sh -c '[ "$(systemctl is-enabled quenlo)" = enabled ]'
check "/health answers as soon as restart returns" \
  box sh -c 'systemctl restart quenlo && curl -sf --max-time 2 http://127.0.0.1:8080/health | grep -qx OK'
check "a submit works in the sandbox" box sh -c \
  "curl -sf --max-time 2 http://127.0.0.1:8080/mcp/v1/submit -d '{\"type\":\"get_current_time\",\"data\":{}}' | grep -q '\"success\":true'"
# The holiday files come from /usr/share/quenlo/holidays: the sandbox has no source tree.
check "the installed holiday files are read" box sh -c \
  "curl -sf --max-time 2 http://127.0.0.1:8080/mcp/v1/submit -d '{\"type\":\"is_workday\",\"data\":{\"date\":\"2027-02-14\"}}' | grep -q '\"arrangement_known\":true'"
check "a stream works in the sandbox" box sh -c \
  'curl -s --max-time 2.5 "http://127.0.0.1:8080/sse?interval=1" | tr -d "\r" > /tmp/stream; grep -q "^event: welcome" /tmp/stream && grep -q "^event: time_update" /tmp/stream'
check "serves again within 5 s of SIGKILL" box sh -c '
  before=$(systemctl show -p MainPID --value quenlo)
  systemctl kill -s KILL quenlo
  for i in $(seq 50); do
    now=$(systemctl show -p MainPID --value quenlo)
    if [ "$now" != "$before" ] && [ "$now" != 0 ] && curl -sf --max-time 1 http://127.0.0.1:8080/health >/dev/null; then
      echo "back after $((i * 100)) ms"; exit 0
    fi
    sleep 0.1
  done
  exit 1'
check "stop ends with Result=success" box sh -c \
  'systemctl stop quenlo && [ "$(systemctl show -p Result --value quenlo)" = success ]'
check "the start and the orderly stop are in the journal" box sh -c \
  'journalctl -u quenlo -o cat | grep -q "Quenlo 启动成功" && journalctl -u quenlo -o cat | grep -q "Quenlo 已安全关闭"'
check "systemd-analyze security at most 2.0" box sh -c '
  systemctl start quenlo
  level=$(systemd-analyze security quenlo.service 2>/dev/null | sed -n "s/.*Overall exposure level for quenlo.service: \([0-9.]*\).*/\1/p")
  echo "exposure $level"
  awk -v l="$level" "BEGIN { exit !(l != \"\" && l <= 2.0) }"'
box sh -c 'dpkg -L quenlo | sort > /tmp/quenlo-files'
check "purge leaves no unit, process or file behind" box sh -c '
  dpkg --purge quenlo >/dev/null
  systemctl daemon-reload
  [ "$(systemctl show -p LoadState --value quenlo)" = not-found ] || { echo "unit still loaded"; exit 1; }
  for comm in /proc/[0-9]*/comm; do
    [ "$(cat "$comm" 2>/dev/null)" != quenlo ] || { echo "a quenlo process is left"; exit 1; }
  done
  left=0
  while read -r path; do
    case "$path" in /.|/usr|/usr/bin|/usr/share|/usr/share/doc|/usr/share/man|/usr/share/man/man1|/usr/share/man/man8|/lib|/lib/systemd|/lib/systemd/system) continue ;; esac
    if [ -e "$path" ]; then echo "left: $path"; left=1; fi
  done < /tmp/quenlo-files
  [ ! -e /etc/systemd/system/multi-user.target.wants/quenlo.service ] || { echo "left: the enablement link"; left=1; }
  exit $left'

box systemctl poweroff >/dev/null 2>&1
for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
echo "box: powered off after $(elapsed) s in all"
[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "every check passed"
