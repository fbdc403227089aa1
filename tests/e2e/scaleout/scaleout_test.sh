#!/usr/bin/env bash
# The scale-out deployment of docs/deploy.md on one machine, with real processes throughout:
# a PostgreSQL primary and its streaming replica, moxe-monitor A on the primary and B on the
# replica, HAProxy (TCP mode, health checks) in front of both.
#  1. 32 clients run actions through HAProxy for 20 s; A is killed with SIGKILL half-way.
#     Only actions that started before the kill may fail (those in flight on A); every
#     action started after it succeeds. Meanwhile a survey is imported on the primary and
#     must show on B (the replica's host) whole, never in part, within a few seconds.
#  2. Without HAProxy: clients name A with B as backup (TMAX_BACKUP_ADDR/PORT); A is killed
#     half-way; again no action started after the kill fails.
# Skips (exit 77) only when PostgreSQL 15 is not installed.
#   scaleout_test.sh MOXE_ADMIN MOXE_MONITOR SCALEOUT_LOAD SCRIPTS_DIR
set -euo pipefail
admin=$1 monitor=$2 load=$3 scripts=$4
source "$scripts/pg.sh"
if [ ! -x "$MOXE_PG_BIN/initdb" ]; then
    echo "SKIPPED: PostgreSQL 15 is not installed (./test installs it)"
    exit 77
fi
haproxy=$(command -v haproxy || echo /usr/sbin/haproxy)
[ -x "$haproxy" ] || { echo "haproxy is not installed (Debian package haproxy)"; exit 1; }

work=$(mktemp -d /tmp/moxe-scaleout.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    moxe_pg_stop
    [ -n "${MOXE_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Waits (at most 20 s) for a line of `file` that matches `pattern`; prints it.
wait_for_line() {
    local file=$1 pattern=$2 i
    for i in $(seq 200); do
        grep -m1 -E "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$pattern' in $file" >&2
    cat "$file" >&2
    return 1
}

# A free port below the ephemeral range. A host on an ephemeral port, once killed, leaves a
# port that an outgoing connect (HAProxy's, say) may take as its own source and meet itself.
free_fixed_port() {
    python3 - <<'PY' 2>/dev/null
import random, socket
for _ in range(200):
    port = random.randint(20000, 32000)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port)); print(port); break
    except OSError:
        pass
    finally:
        s.close()
PY
    [ $? -eq 0 ] || echo $((20000 + RANDOM % 12000))
}

# start_monitor NAME URL: starts moxe-monitor; sets monitor_pid and monitor_port.
start_monitor() {
    local name=$1 url=$2 line
    "$monitor" --db "$url" --port "$(free_fixed_port)" --threads 4 \
        --log "$MOXE_ROOT/var/$name.log" >"$work/$name.out" 2>&1 &
    monitor_pid=$!
    pids+=("$monitor_pid")
    line=$(wait_for_line "$work/$name.out" "^listening on ")
    monitor_port=${line##*:}
    echo "moxe-monitor $name (pid $monitor_pid) on port $monitor_port, $url"
}

write_env() {
    printf '%s\r\n' "$@" >"$MOXE_ROOT/drive_c/WINDOWS/system32/tmax.env"
}

MOXE_PG_DIR=
moxe_pg_start
moxe_pg_start_replica
psql="$MOXE_PG_BIN/psql -X -q -At"
primary="${MOXE_TEST_PG%/postgres}/moxe"
replica="${MOXE_TEST_PG_REPLICA%/postgres}/moxe"
$psql "$MOXE_TEST_PG" -c "CREATE DATABASE moxe"
"$admin" --db "$primary" demo >/dev/null
survey=$($psql "$primary" -c "SELECT work_date FROM surveys WHERE work_seq = 1 ORDER BY work_date LIMIT 1")
for i in $(seq 200); do
    [ "$($psql "$replica" -c "SELECT count(*) FROM moxe_schema" 2>/dev/null || true)" = 1 ] && break
    sleep 0.1
done

export MOXE_ROOT=$work/root
mkdir -p "$MOXE_ROOT/var" "$MOXE_ROOT/drive_c/WINDOWS/system32"
start_monitor a "$primary"
a_pid=$monitor_pid a_port=$monitor_port
start_monitor b "$replica"
b_port=$monitor_port

proxy_port=$(moxe_free_port)
cat >"$work/haproxy.cfg" <<CFG
global
    maxconn 1024
defaults
    mode tcp
    timeout connect 1s
    timeout client 60s
    timeout server 60s
    retries 2
    option redispatch 1
frontend moxe
    bind 127.0.0.1:$proxy_port
    default_backend monitors
backend monitors
    balance roundrobin
    server a 127.0.0.1:$a_port check inter 200ms fall 1 rise 2
    server b 127.0.0.1:$b_port check inter 200ms fall 1 rise 2
CFG
"$haproxy" -f "$work/haproxy.cfg" -db >"$work/haproxy.out" 2>&1 &
pids+=($!)
for i in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
    sleep 0.1
done
echo "HAProxy on port $proxy_port: a 127.0.0.1:$a_port, b 127.0.0.1:$b_port"

write_env "[DELM_MOXEPRJ]" "TMAX_HOST_ADDR=127.0.0.1" "TMAX_HOST_PORT=$proxy_port" \
    "TMAX_CONNECT_TIMEOUT=3" "TMAX_BLOCK_TIMEOUT=10" \
    "[DELM_REPLICA]" "TMAX_HOST_ADDR=127.0.0.1" "TMAX_HOST_PORT=$b_port"

echo "== 1. 32 clients through HAProxy for 20 s, moxe-monitor a killed after 10 s"
"$load" csv "$work/csv" --respondents 20000
"$load" load --clients 32 --seconds 20 --survey "$survey" --kill "$a_pid" --kill-after 10 \
    >"$work/load1.txt" 2>&1 &
load1=$!
sleep 4 # the import runs in the middle of the load
"$load" watch --label DELM_REPLICA --respondents 20000 --responses 80000 --seconds 30 \
    >"$work/watch.txt" 2>&1 &
watch=$!
start=$(date +%s.%N)
"$admin" --db "$primary" import "$work/csv"
imported=$(date +%s.%N)
watch_rc=0
wait "$watch" || watch_rc=$?
seen=$(date +%s.%N)
load1_rc=0
wait "$load1" || load1_rc=$?
cat "$work/load1.txt" "$work/watch.txt"
awk -v s="$start" -v i="$imported" -v w="$seen" \
    'BEGIN { printf "import on the primary took %.2f s; whole on the replica'"'"'s host %.2f s after its commit\n", i - s, w - i }'
lag_ok=$(awk -v i="$imported" -v w="$seen" 'BEGIN { print (w - i < 5) ? 1 : 0 }')

echo "== 2. 32 clients with a backup address for 10 s, the first host killed after 5 s"
start_monitor a2 "$primary"
write_env "[DELM_MOXEPRJ]" "TMAX_HOST_ADDR=127.0.0.1" "TMAX_HOST_PORT=$monitor_port" \
    "TMAX_BACKUP_ADDR=127.0.0.1" "TMAX_BACKUP_PORT=$b_port" "TMAX_CONNECT_TIMEOUT=3" \
    "TMAX_BLOCK_TIMEOUT=10"
load2_rc=0
"$load" load --clients 32 --seconds 10 --survey "$survey" --kill "$monitor_pid" --kill-after 5 ||
    load2_rc=$?

status=0
[ "$load1_rc" = 0 ] || { echo "FAILED: actions through HAProxy"; status=1; }
[ "$watch_rc" = 0 ] || { echo "FAILED: the import on the replica's host"; status=1; }
[ "$lag_ok" = 1 ] || { echo "FAILED: the import took over 5 s to reach the replica's host"; status=1; }
[ "$load2_rc" = 0 ] || { echo "FAILED: actions with a backup address"; status=1; }
[ "$status" = 0 ] && echo "scale-out: all checks passed"
exit "$status"
