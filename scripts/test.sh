#!/usr/bin/env bash
# Runs every test: the native suite in a release build and again with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows suite
# under Wine when its script is present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON

status=0
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)") || status=1
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)") || status=1

for extra in "$top"/scripts/test-*.sh; do
  [ -x "$extra" ] || continue
  "$extra" || status=1
done
exit $status
