#!/usr/bin/env bash
# Runs every test: the native suite in a release build and again with
# AddressSanitizer and UndefinedBehaviorSanitizer, the decoders' tests and
# the fuzz replays once more with the 32-bit bit buffers of the Windows
# build (build-narrow, sanitizers on; it also compares both widths on a
# sample of the fuzz corpora), then the Windows suite under Wine when its
# script is present.  The last lines say how many tests of conformance with
# the archives of other programs were skipped because those archives are
# absent (KEX_CONFORMANCE_DIR), and why.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each such test appends a line "TEST: REASON" to its build tree's log.
skip_logs=("$top/build/conformance-skips.txt" "$top/build-asan/conformance-skips.txt"
  "$top/build-narrow/conformance-skips.txt" "$top/build-win/conformance-skips.txt")
rm -f "${skip_logs[@]}"
"$top/scripts/install-deps.sh"

"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON
"$top/scripts/build.sh" build-narrow -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON \
  -DKEX_NARROW_BIT_BUFFERS=ON -DKEX_WIDE_BUILD="$top/build"

status=0
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)") || status=1
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)") || status=1
(cd "$top/build-narrow" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)") || status=1

for extra in "$top"/scripts/test-*.sh; do
  [ -x "$extra" ] || continue
  "$extra" || status=1
done

total=0 counts="" found=()
for log in "${skip_logs[@]}"; do
  n=0
  if [ -f "$log" ]; then
    n=$(wc -l <"$log")
    found+=("$log")
  fi
  total=$((total + n))
  counts+="${counts:+, }$(basename "$(dirname "$log")") $n"
done
echo "Conformance tests skipped: $total ($counts)"
if [ "$total" -gt 0 ]; then
  sed 's/^[^:]*: //; s/\r$//' "${found[@]}" | sort | uniq -c | sed "s/^ *\([0-9]*\) /  \1 skipped, /"
  echo "  (the tests are named in ${found[*]#"$top/"})"
fi
exit $status
