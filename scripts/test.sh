#!/usr/bin/env bash
# Runs every test: the native suite in a release build and again with
# AddressSanitizer and UndefinedBehaviorSanitizer, the decoders' tests and
# the fuzz replays once more with the 32-bit bit buffers of the Windows
# build (build-narrow, sanitizers on; it also compares both widths on a
# sample of the fuzz corpora), then the Windows suite under Wine when its
# script is present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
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
exit $status
