#!/usr/bin/env bash
# The host's request/response speed against Redis on the same machine, in one run: starts
# redis-server (Debian's package) on a free loopback port and the test host on another, then
# alternates, ROUNDS times each,
#   redis-benchmark -c 32 -t ping_mbulk               (Redis, one event-loop client thread)
#   moxe-load --loop --clients 32 --service ECHO       (our host, the same client shape)
#   moxe-load --clients 32 --service ECHO              (our host, 32 client-library threads)
# and prints every figure, then the medians. Ends with one library client against the bare
# ping-pong floor (--floor), whose p50 ratio should stay under 1.2.
#
#   bench/monitor/vs_redis.sh [BUILD_DIR] [--calls N] [--rounds N] [--host-threads N]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../../build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
calls=300000 rounds=3 threads=0
while [ $# -gt 0 ]; do
    case $1 in
        --calls) calls=$2; shift ;;
        --rounds) rounds=$2; shift ;;
        --host-threads) threads=$2; shift ;;
        *) echo "vs_redis.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
load=$build/bench/monitor/moxe-load host=$build/tests/monitor/moxe-testhost
for p in "$load" "$host" /usr/bin/redis-server /usr/bin/redis-benchmark; do
    [ -x "$p" ] || { echo "vs_redis.sh: $p is missing" >&2; exit 2; }
done
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

work=$(mktemp -d /tmp/moxe-vs-redis.XXXXXX)
redis_pid= host_pid=
cleanup() {
    for pid in $redis_pid $host_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

redis_port=$(free_port)
/usr/bin/redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no \
    --daemonize no --dir "$work" --logfile "$work/redis.log" &
redis_pid=$!
export MOXE_ROOT=$work
mkdir -p "$work/var"
"$host" --port 0 --threads "$threads" --log "$work/var/monitor.log" >"$work/host.out" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
    redis-cli -p "$redis_port" ping >/dev/null 2>&1 && grep -q '^listening on' "$work/host.out" && break
    sleep 0.1
done
host_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/host.out")
[ -n "$host_port" ] || { echo "vs_redis.sh: the test host did not start" >&2; exit 1; }

declare -a redis_rps loop_rps lib_rps
for round in $(seq "$rounds"); do
    line=$(redis-benchmark -h 127.0.0.1 -p "$redis_port" -c 32 -n "$calls" -t ping_mbulk --csv |
        tail -1 | tr -d '"')
    IFS=, read -r _ rps _ _ p50 _ p99 _ <<<"$line"
    echo "round $round  redis-benchmark ping_mbulk x 32: ${rps%.*} requests/s  p50 ${p50} ms  p99 ${p99} ms"
    redis_rps+=("${rps%.*}")
    out=$("$load" --port "$host_port" --loop --clients 32 --calls "$calls" --seconds 60 | head -1)
    echo "round $round  moxe $out"
    loop_rps+=("$(sed -n 's/.*: \([0-9]*\) calls\/s.*/\1/p' <<<"$out")")
    out=$("$load" --port "$host_port" --clients 32 --calls "$calls" --seconds 60 | head -1)
    echo "round $round  moxe $out"
    lib_rps+=("$(sed -n 's/.*: \([0-9]*\) calls\/s.*/\1/p' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median over $rounds rounds: redis $(median "${redis_rps[@]}") requests/s," \
    "moxe event-loop client $(median "${loop_rps[@]}") calls/s," \
    "moxe library clients $(median "${lib_rps[@]}") calls/s"
"$load" --port "$host_port" --clients 1 --calls 50000 --seconds 30 --floor
