#!/usr/bin/env bash
# The Windows suite: cross-builds the project for 32-bit Windows into
# build-win (preset "windows"), creates that tree's Wine prefix once, and runs
# its tests through Wine with a virtual display (xvfb-run) for the tests that
# open windows.  At the end it stops the prefix's wineserver; xvfb-run stops
# the display it started.  Side-by-side tests compare kextra.exe with the
# native build's kextra, which is built first when missing (with
# kex_make_zip, which writes the legacy-method archives of the e2e tests and
# of the GUI install scenarios).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-win"

if [ "${1:-}" = --inside-display ]; then
  trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
  # The wrapper starts the prefix's wineserver and Wine's background
  # processes once, apart from the tests' output pipes.
  "$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
  cd "$build"
  ctest --output-on-failure -j"$(nproc)"
  exit $?
fi

"$top/scripts/install-windows-deps.sh"
[ -x "$top/build/kextra" ] && [ -x "$top/build/kex_make_zip" ] ||
  "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --preset windows -S "$top" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The first start creates the prefix (tens of seconds); later runs reuse it.
"$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
exec xvfb-run -a "$0" --inside-display
