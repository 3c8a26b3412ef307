#!/usr/bin/env bash
# Runs every fuzz target for the given time: run.sh SECONDS [TARGET...]
#
# Builds the libFuzzer programs with clang in build-fuzz (address and
# undefined-behaviour sanitizers), builds the seed corpus there when it is
# missing, runs the targets side by side (KEX_FUZZ_WORKERS processes per
# target, default 1) with the dictionary, and prints per target the
# executions, coverage and findings.  Findings (crashes, sanitizer reports,
# leaks, timeouts, inputs slower than KEX_FUZZ_SLOW seconds) are written to
# build-fuzz/findings/TARGET/; the status is 1 when there is any.  The
# corpus grown by a run stays in build-fuzz/corpus for the next.  With
# KEX_FUZZ_SEED set, worker w of every target starts from seed
# KEX_FUZZ_SEED + w, so that the same corpus is explored in the same order
# on every machine (a faster one just gets further).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive extract decrypt inflate explode unshrink unreduce fatname roundtrip library)
build=${KEX_FUZZ_BUILD:-$top/build-fuzz}
workers=${KEX_FUZZ_WORKERS:-1}
slow=${KEX_FUZZ_SLOW:-1}
timeout=${KEX_FUZZ_TIMEOUT:-10}
seed=${KEX_FUZZ_SEED:-}

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DKEX_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

seeds=$build/seeds
stamp=$seeds/.made-by
if [ ! -f "$stamp" ] || [ "$top/fuzz/make_corpus.py" -nt "$stamp" ] ||
    [ "$build/kex_make_zip" -nt "$stamp" ]; then
    rm -rf "$seeds"
    KEX_MAKE_ZIP="$build/kex_make_zip" python3 "$top/fuzz/make_corpus.py" "$seeds" >/dev/null
    touch "$stamp"
fi

# Scratch directories of target processes that were killed (they remove
# their own when they exit normally).
for dir in /dev/shm/kexfuzz-* /tmp/kexfuzz-*; do
    [ -d "$dir" ] || continue
    pid=${dir##*-}
    kill -0 "$pid" 2>/dev/null || rm -rf "$dir"
done

pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$seeds/$t"
    rm -rf "$build/findings/$t" "$build/findings-unconfirmed/$t" "$build/logs/$t"
    mkdir -p "$build/findings/$t" "$build/logs/$t"
    for ((w = 0; w < workers; w++)); do
        seeding=()
        [ -z "$seed" ] || seeding=(-seed=$((seed + w)))
        ASAN_OPTIONS=allow_user_segv_handler=0:detect_leaks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" \
            -report_slow_units="$slow" -rss_limit_mb=2560 -print_final_stats=1 \
            -dict="$top/fuzz/kextra.dict" -artifact_prefix="$build/findings/$t/" "${seeding[@]}" \
            "$build/corpus/$t" "$seeds/$t" >"$build/logs/$t/worker-$w.log" 2>&1 &
        pids+=($!)
    done
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

# A slow unit may only have met a busy machine: each is timed again alone
# and kept as a finding only when it is still slow.
for t in "${targets[@]}"; do
    for unit in "$build"/findings/$t/slow-unit-*; do
        [ -f "$unit" ] || continue
        start=$(date +%s%N)
        "$build/fuzz/fuzz_$t" -runs=1 "$unit" >/dev/null 2>&1 || true
        elapsed=$((($(date +%s%N) - start) / 1000000))
        if [ "$elapsed" -lt $((slow * 1000)) ]; then
            mkdir -p "$build/findings-unconfirmed/$t"
            mv "$unit" "$build/findings-unconfirmed/$t/"
            echo "$t: $(basename "$unit") took ${elapsed} ms alone; not counted"
        fi
    done
done

status=0
total_runs=0
total_findings=0
printf '%-9s %12s %9s %7s %8s %7s %8s  %s\n' target executions exec/s cov features corpus slowest findings
for t in "${targets[@]}"; do
    runs=0
    rate=0
    cov=0
    ft=0
    slowest=0
    for log in "$build"/logs/$t/worker-*.log; do
        r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        runs=$((runs + ${r:-0}))
        e=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        rate=$((rate + ${e:-0}))
        s=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -1)
        [ "${s:-0}" -gt "$slowest" ] && slowest=$s
        line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
        c=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
        f=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
        [ "${c:-0}" -gt "$cov" ] && cov=$c
        [ "${f:-0}" -gt "$ft" ] && ft=$f
    done
    corpus=$(find "$build/corpus/$t" -type f | wc -l)
    findings=$(find "$build/findings/$t" -type f | wc -l)
    kinds=$(find "$build/findings/$t" -type f -printf '%f\n' | sed 's/-[0-9a-f]*$//' | sort | uniq -c |
            awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')
    printf '%-9s %12d %9d %7d %8d %7d %7ds  %s\n' "$t" "$runs" "$rate" "$cov" "$ft" "$corpus" "$slowest" \
        "${findings}${kinds:+ ($kinds)}"
    total_runs=$((total_runs + runs))
    total_findings=$((total_findings + findings))
    if [ "$findings" -gt 0 ]; then
        status=1
        for log in "$build"/logs/$t/worker-*.log; do
            grep -m1 -E 'ERROR|kexfuzz failure|runtime error|Slowest unit|timeout' "$log" |
                sed "s|^|  $t: |" || true
        done
    fi
done
printf '%-9s %12d %9s %7s %8s %7s %8s  %d\n' total "$total_runs" "" "" "" "" "" "$total_findings"
echo "logs in $build/logs, findings in $build/findings"
exit $status
