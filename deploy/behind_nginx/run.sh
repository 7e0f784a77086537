#!/usr/bin/env bash
# Two quenlo replicas behind nginx with the site configuration, each process in a network
# namespace of its own, joined by veth pairs that carry 127.x addresses only: nothing here
# reaches or listens on the machine's network. Runs the client tests in nginx's namespace, then
# checks that the replica they stopped exited cleanly. Needs root; exits 77 (skipped) otherwise.
#
# run.sh QUENLO CLIENT_TESTS SITE_CONF
set -uo pipefail
quenlo=$1 client_tests=$2 site=$3

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: network namespaces need root"
  exit 77
fi
for tool in ip nginx; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/quenlo-behind-nginx.XXXXXX)
proxy_ns=quenlo-proxy-$$
replica_ns=(quenlo-a-$$ quenlo-b-$$)
replica_address=(127.1.1.2 127.1.2.2)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "$proxy_ns" "${replica_ns[@]}"; do ip netns delete "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Lets 127.x addresses travel over the namespace's veth ends.
netns_up() {
  ip netns add "$1" || return 1
  ip -n "$1" link set lo up
  ip netns exec "$1" sysctl -qw net.ipv4.conf.all.route_localnet=1
}

# Waits up to 10 s for a TCP listener at $2:$3, seen from namespace $1.
wait_listening() {
  for _ in $(seq 100); do
    ip netns exec "$1" bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens at $2:$3"
  return 1
}

if ! netns_up "$proxy_ns"; then
  echo "skipped: cannot create network namespaces here"
  exit 77
fi
for i in 0 1; do
  ns=${replica_ns[$i]} near=127.1.$((i + 1)).1 far=${replica_address[$i]}
  netns_up "$ns" || exit 1
  ip link add "v$$r$i" netns "$proxy_ns" type veth peer name eth0 netns "$ns" || exit 1
  ip netns exec "$proxy_ns" sysctl -qw "net.ipv4.conf.v$$r$i.route_localnet=1"
  ip netns exec "$ns" sysctl -qw net.ipv4.conf.eth0.route_localnet=1
  ip -n "$proxy_ns" addr add "$near/24" dev "v$$r$i"
  ip -n "$ns" addr add "$far/24" dev eth0
  ip -n "$proxy_ns" link set "v$$r$i" up
  ip -n "$ns" link set eth0 up
  ip netns exec "$ns" "$quenlo" >"$work/replica-$i.log" 2>&1 &
  pids+=($!)
done

# The site as an operator installs it, with this run's replicas in place of the examples, inside
# a minimal main configuration that keeps every file in the work folder. The extra header tells
# the client tests which replica answered.
sed -e "s/192\.0\.2\.11:8080/${replica_address[0]}:8080/" \
  -e "s/192\.0\.2\.12:8080/${replica_address[1]}:8080/" "$site" >"$work/site.conf"
cat >"$work/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log notice;
events { worker_connections 1024; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  add_header X-Test-Upstream \$upstream_addr always;
  include $work/site.conf;
}
EOF
ip netns exec "$proxy_ns" nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
pids+=($!)

status=0
wait_listening "$proxy_ns" 127.0.0.1 80 || status=1
for i in 0 1; do wait_listening "$proxy_ns" "${replica_address[$i]}" 8080 || status=1; done

if [ $status -eq 0 ]; then
  QUENLO_PROXY=127.0.0.1 QUENLO_STOPPED_PID=${pids[0]} \
    QUENLO_STOPPED_UPSTREAM=${replica_address[0]}:8080 \
    ip netns exec "$proxy_ns" "$client_tests" || status=1
  # The stopped replica has exited by now, or exits within its 5 s shutdown.
  stopped=${pids[0]}
  for _ in $(seq 100); do
    state=$(awk '/^State:/ {print $2}' "/proc/$stopped/status" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  if [ -n "$state" ] && [ "$state" != Z ]; then
    echo "the stopped replica is still running"
    kill -KILL "$stopped"
  fi
  wait "$stopped"
  exit_status=$?
  echo "stopped replica exited with status $exit_status"
  [ "$exit_status" -eq 0 ] || status=1
  grep -q 'msg="Quenlo 已安全关闭"' "$work/replica-0.log" || status=1
fi

if [ $status -ne 0 ]; then
  for f in "$work"/replica-*.log "$work/error.log"; do
    echo "== $f"
    tail -n 30 "$f"
  done
fi
exit $status
