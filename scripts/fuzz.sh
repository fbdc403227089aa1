#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them one after another, each over a scratch copy of its seed corpus, until it has
# made RUNS runs or SECONDS have passed. Prints one line per target: runs, seconds, result.
#   scripts/fuzz.sh [-t SECONDS] [-r RUNS] [TARGET...]      (default: 600 s, 10,000,000 runs,
#                                                           every target of tests/fuzz/corpus)
#   MOXE_FUZZ_DIR=dir     the logs and scratch corpora (default /tmp/moxe-fuzz)
#   MOXE_FUZZ_BUILD=dir   the build folder (default $MOXE_FUZZ_DIR/build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
runs=10000000
while getopts "t:r:" opt; do
    case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

dir=${MOXE_FUZZ_DIR:-/tmp/moxe-fuzz}
build=${MOXE_FUZZ_BUILD:-$dir/build}
mkdir -p "$dir"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXE_GUI=OFF -DMOXE_BENCH=OFF \
    -DMOXE_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" >/dev/null

status=0
for t in "${targets[@]}"; do
    corpus=$dir/corpus-$t
    rm -rf "$corpus"
    cp -r "tests/fuzz/corpus/$t" "$corpus"
    log=$dir/$t.log
    start=$(date +%s)
    if "$build/tests/fuzz/fuzz_$t" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$dir/$t-" "$corpus" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log)"
        status=1
    fi
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$t: ${done_runs:-?} runs in $(($(date +%s) - start)) s, $result"
done
exit $status
