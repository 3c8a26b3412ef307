#!/usr/bin/env bash
# The main job: builds the VOK distribution (build-win/dist, the Windows
# cross build's target dist) and runs its SETUP.EXE under Wine, in a Wine
# prefix of the project's own (build-win/run/main_job/prefix, a copy of a
# template made as the GUI tests make theirs; never ~/.wine).
#
#   run.sh            on the display DISPLAY names, if any: a person clicks
#                     through the assistant, then answers the uninstall;
#                     without DISPLAY, in an Xvfb of its own, where the GUI
#                     driver walks the whole installation on the default
#                     directory and then the uninstall
#   run.sh --xvfb     the driver's walk in an Xvfb even when DISPLAY is set
#
# It prints each page's title, the files installed (count and bytes), the
# uninstall entry, the links made, what the uninstall removed and kept, and
# where the screenshots are.  Everything it starts (Xvfb, the prefix's
# wineserver and the programs under it) is ended when it ends; what the
# setup asks the shell to open goes to a recorder that ends at once, so no
# browser or file manager stays behind.  The status is 0 when everything
# worked, 1 with a message saying what did not.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-win"
root="$build/run"

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

by_hand=1
case "${1:-}" in
  "") [ -n "${DISPLAY:-}" ] || by_hand=0 ;;
  --xvfb) by_hand=0 ;;
  *) echo "usage: run.sh [--xvfb]" >&2; exit 2 ;;
esac
# An interrupt ends the script through its exit path, so that the test
# script below ends what it started.
trap 'exit 130' INT TERM

echo "== installing what the build and Wine need (when missing)"
KEX_NATIVE_ONLY=1 "$top/scripts/install-deps.sh" || fail "the packages could not be installed"
"$top/scripts/install-windows-deps.sh" || fail "the Windows build's packages could not be installed"

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
mkdir -p "$build"
log="$build/run-build.log"
echo "== building the distribution (build-win/dist; log in $log)"
if ! { cmake --preset windows -S "$top" && cmake --build "$build" -j"$jobs" --target dist gui_driver; } \
  >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  fail "the build failed (the whole log is $log)"
fi
dist="$build/dist"
for name in SETUP.EXE SETUP.FIL Readme.txt; do
  [ -f "$dist/$name" ] || fail "the distribution lacks $name ($dist)"
done
driver="$build/setup/tests/gui_driver.exe"
[ -f "$driver" ] || fail "the GUI driver was not built ($driver)"
echo "distribution: $dist"
ls -l "$dist" | tail -n +2 | awk '{ printf "  %-12s %9d bytes\n", $9, $5 }'

# The prefix is made from a template as the GUI tests make theirs; the
# tests' template is copied when it is there, which saves Wine's first start.
gui_template="$build/setup/gui/template"
if [ ! -f "$root/template/.setup-ready" ] && [ -f "$gui_template/.setup-ready" ]; then
  mkdir -p "$root"
  rm -rf "$root/template"
  cp -a "$gui_template" "$root/template"
fi

if [ $by_hand = 1 ]; then
  scenario=main_job_by_hand
  export VOK_GUI_DISPLAY=user
  echo "== SETUP.EXE on your display ($DISPLAY): click through the assistant"
else
  scenario=main_job
  unset VOK_GUI_DISPLAY
  echo "== SETUP.EXE in an Xvfb of its own, walked by the GUI driver"
fi
output="$root/$scenario.log"
mkdir -p "$root"
# gui_test.sh ends the prefix's wineserver and its Xvfb itself, on an
# interrupt too; this is the safety net should it be killed outright.
trap 'WINEPREFIX="$root/$scenario/prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
status=0
# The driver's notes ("# ...") are the report; failed checks are shown too;
# everything (with the passed checks and the setup's own output) is in the log.
VOK_DIST_DIR="$dist" bash "$top/setup/tests/gui_test.sh" "$driver" "$dist/SETUP.EXE" "$root" \
  "$scenario" 2>&1 | tee "$output" | while IFS= read -r line; do
  case "$line" in
    "# "*) printf '%s\n' "${line#\# }" ;;
    "not ok"*) printf 'FAILED: %s\n' "${line#not ok - }" ;;
    [0-9]*" passed, "*" failed") printf 'driver: %s\n' "$line" ;;
    "Xvfb did not start"* | "cannot turn"* | "no built distribution"*) printf '%s\n' "$line" ;;
  esac
done || status=$?
grep -q '^not ok' "$output" && status=1
echo "screenshots: $root/screenshots/$scenario/"
echo "full output: $output"
if [ $status -ne 0 ]; then
  if [ $by_hand = 1 ] && ! grep -q '^ok - the frame appears' "$output"; then
    echo "run.sh: the assistant did not appear on DISPLAY=$DISPLAY; is that display" \
      "reachable? (run.sh --xvfb runs in an Xvfb of its own)" >&2
  fi
  fail "the main job did not complete (see the lines marked FAILED and $output)"
fi
if [ $scenario = main_job ]; then
  echo "the main job passed: $(grep -c '^ok' "$output") checks, none failed"
fi
