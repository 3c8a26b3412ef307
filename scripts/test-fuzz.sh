#!/usr/bin/env bash
# The fuzz part of the test command: every fuzz target runs briefly
# (KEX_FUZZ_SECONDS each, all side by side; about a minute in all with the
# build).  Longer runs are made by hand with fuzz/run.sh.  Inputs slower
# than 5 seconds count as findings here; the machine may be small and busy.
# The runs start from a fixed seed, so that this step explores the same
# inputs on every machine and a failure here can be reproduced; hand runs
# of fuzz/run.sh explore afresh each time.
#
# Then the decoders built with the native bit-buffer widths (build/) and
# with the 32-bit ones (build-narrow/, as scripts/test.sh builds them) are
# compared on the whole corpus of every decoder target, the seeds and what
# the run grew, and on damaged and padded variants of every input: each
# must give the same status and bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
KEX_FUZZ_SEED=${KEX_FUZZ_SEED:-1} KEX_FUZZ_SLOW=${KEX_FUZZ_SLOW:-5} \
  "$top/fuzz/run.sh" "${KEX_FUZZ_SECONDS:-20}" || status=1

for dir in build build-narrow; do
  [ -x "$top/$dir/fuzz/replay_inflate" ] && continue
  if [ $dir = build ]; then
    "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  else
    "$top/scripts/build.sh" build-narrow -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON \
      -DKEX_NARROW_BIT_BUFFERS=ON -DKEX_WIDE_BUILD="$top/build"
  fi
done
fuzz=${KEX_FUZZ_BUILD:-$top/build-fuzz}
sources=()
for t in inflate explode unshrink unreduce; do
  sources+=("$t=$fuzz/seeds/$t" "$t=$fuzz/corpus/$t" "$t=$top/tests/regress/$t")
done
echo "comparing the decoders' 64-bit and 32-bit bit buffers on the fuzz corpora"
ASAN_OPTIONS=detect_leaks=1 python3 "$top/fuzz/compare_widths.py" --variants --wide "$top/build/fuzz" \
  --narrow "$top/build-narrow/fuzz" "${sources[@]}" || status=1
exit $status
