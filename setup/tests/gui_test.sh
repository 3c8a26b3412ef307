#!/usr/bin/env bash
# Drives SETUP.EXE under Wine: gui_test.sh GUI_DRIVER.EXE SETUP.EXE WORK_DIR.
# Starts an Xvfb display of its own and runs the driver in a Wine prefix of
# its own (WORK_DIR/wineprefix, created once, with a virtual desktop so that
# Wine draws the window captions), turns the driver's screenshots into PNG
# files in WORK_DIR/screenshots, and ends the prefix's wineserver and the
# Xvfb it started, whatever happens.
set -euo pipefail
driver=$1
setup=$2
work=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix="$work/wineprefix"
shots="$work/screenshots"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

if [ ! -f "$prefix/.setup-ready" ]; then
  rm -rf "$prefix"
  wineboot -i >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.setup-ready"
fi

rm -rf "$shots"
mkdir -p "$shots"
status=0
wine "$driver" "$(winepath -w "$setup")" "$(winepath -w "$shots")" </dev/null || status=$?
for bmp in "$shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  if convert "$bmp" "${bmp%.bmp}.png"; then
    rm -f "$bmp"
  else
    echo "cannot turn $bmp into PNG (ImageMagick's convert)"
    status=1
  fi
done
exit $status
