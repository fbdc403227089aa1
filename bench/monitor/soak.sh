#!/usr/bin/env bash
# The soak of the service host: the real moxe-monitor over a fresh demo database on a free
# loopback port, a crowd of idle connections held open by one process while 32 clients call
# the real services through the client library for a minute. Prints the failed calls,
# p50/p99, the host's memory after the warm-up and at the end, and what the host logged.
#
#   bench/monitor/soak.sh [BUILD_DIR] [--seconds S] [--idle N] [--clients N]
#                         [--service MOXET250Q|MOXET110P|MOXET100P] [--loop]
#
# Targets: no failed call, p99 under 5 ms, memory growth under 10 %. Exit status: that of
# moxe-load (0 only when every call succeeded).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../../build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
seconds=60 idle=1000 clients=32 service=MOXET250Q loop=
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift ;;
        --idle) idle=$2; shift ;;
        --clients) clients=$2; shift ;;
        --service) service=$2; shift ;;
        --loop) loop=--loop ;;
        *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
admin=$build/src/cli/moxe-admin monitor=$build/src/monitor/moxe-monitor
load=$build/bench/monitor/moxe-load
for p in "$admin" "$monitor" "$load"; do
    [ -x "$p" ] || { echo "soak.sh: build $p first" >&2; exit 2; }
done

root=$(mktemp -d /tmp/moxe-soak.XXXXXX)
host_pid=
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
export MOXE_ROOT=$root
db=sqlite:$root/var/moxe.db
mkdir -p "$root/var"
"$admin" --db "$db" init >/dev/null && "$admin" --db "$db" demo >/dev/null ||
    { echo "soak.sh: cannot make the demo database" >&2; exit 1; }
key=$(python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); \
print('%s-%d' % c.execute('select work_date, work_seq from surveys order by work_date desc, work_seq limit 1').fetchone())" \
    "$root/var/moxe.db")

"$monitor" --db "$db" --port 0 --log "$root/var/monitor.log" >"$root/monitor.out" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$root/monitor.out" && break
    sleep 0.1
done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$root/monitor.out")
[ -n "$port" ] || { echo "soak.sh: the host did not start:" >&2; cat "$root/monitor.out" >&2; exit 1; }

echo "soak: $service survey $key, $clients clients, $idle idle connections, ${seconds} s," \
    "moxe-monitor pid $host_pid port $port"
args=(--port "$port" --host-pid "$host_pid" --clients "$clients" --idle "$idle"
    --seconds "$seconds" --calls 1000000000 --service "$service")
case $service in
    MOXET100P) args+=(--from 20000101 --to 20991231) ;;
    *) args+=(--survey "$key") ;;
esac
"$load" "${args[@]}" $loop
rc=$?
kill "$host_pid" && wait "$host_pid"
host_pid=
logs=("$root"/var/monitor*.log)
echo "host log (${#logs[@]} files, rotated): $(cat "${logs[@]}" | grep -c ' call ') call lines kept," \
    "$(cat "${logs[@]}" | grep -c 'host warning') warnings:"
cat "${logs[@]}" | grep 'host warning' | cut -c28- | sort | uniq -c | sort -rn | head -5
exit $rc
