#!/usr/bin/env bash
# Runs one GUI scenario against SETUP.EXE under Wine:
#   gui_test.sh GUI_DRIVER.EXE SETUP.EXE WORK_ROOT SCENARIO
# The first test of a run makes the template Wine prefix WORK_ROOT/template
# (wineboot, a virtual desktop so that Wine draws the window captions, and
# the recorder standing in for the shell's browser and file manager); every
# test copies it into WORK_ROOT/SCENARIO/prefix, so that each starts from the
# same fresh system and none sees another's files or registry.  The test
# writes its distribution directory WORK_ROOT/SCENARIO/dist (SETUP.EXE and
# whatever gui_scenarios.py prepares for the scenario), starts an Xvfb
# display of its own, runs the driver, lets gui_scenarios.py check the
# result from outside, turns the screenshots into PNG files in
# WORK_ROOT/screenshots/SCENARIO, and ends the prefix's wineserver and its
# Xvfb whatever happens.  The prefix copy is removed when the test passes.
set -euo pipefail
driver=$1
setup=$2
root=$3
scenario=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$root"
root=$(cd "$root" && pwd)
work="$root/$scenario"
shots="$root/screenshots/$scenario"
template="$root/template"

export WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER

xvfb_pid=
# Ends the prefix's processes and waits for its wineserver, at most 30
# seconds; a process that does not go then is killed outright.
end_wine() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  if ! WINEPREFIX="$work/prefix" timeout 30 wineserver -w >/dev/null 2>&1; then
    echo "# the prefix's processes did not end within 30 s: killed"
    WINEPREFIX="$work/prefix" wineserver -k9 >/dev/null 2>&1 || true
    WINEPREFIX="$work/prefix" timeout 10 wineserver -w >/dev/null 2>&1 || true
  fi
}

cleanup() {
  end_wine
  # A small drive that gui_scenarios.py prepare mounted for the scenario.
  for point in "$work"/drive_*; do
    [ -d "$point" ] || continue
    if mountpoint -q "$point"; then umount "$point" || true; fi
    rmdir "$point" 2>/dev/null || true
  done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# One template per run and tree; tests started side by side wait for the
# first one to finish it.  The ready mark holds the template's version, so a
# tree whose template was made by an older form of this script makes it anew.
template_version=2
(
  flock 9
  if [ "$(cat "$template/.setup-ready" 2>/dev/null)" != "$template_version" ]; then
    rm -rf "$template"
    export WINEPREFIX="$template"
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wine regedit /S "$(winepath -w "$here/open_recorder.reg")" >/dev/null 2>&1
    wineserver -w
    echo "$template_version" >"$template/.setup-ready"
  fi
) 9>"$root/template.lock"

rm -rf "$work" "$shots"
mkdir -p "$work/dist" "$shots"
cp -a "$template" "$work/prefix"
export WINEPREFIX="$work/prefix"
# The recorder that the shell starts for web addresses and folders; the
# driver reads what it wrote to opened.txt beside it.
mkdir -p "$work/prefix/drive_c/vok_test_tools"
cp "$(dirname "$driver")/open_recorder.exe" "$work/prefix/drive_c/vok_test_tools/"
cp "$setup" "$work/dist/SETUP.EXE"
python3 "$here/gui_scenarios.py" prepare "$scenario" "$work"
# A scenario that cannot run here (no tmpfs for its small drive) leaves
# its reason in WORK/skip: the test ends as skipped (status 77).
if [ -s "$work/skip" ]; then
  echo "skipped: $(cat "$work/skip")"
  rm -rf "$work/prefix"
  exit 77
fi

# Xvfb picks a free display and writes its number once it accepts clients.
# With VOK_GUI_DISPLAY=user (scripts/run.sh, for a person to click through)
# the driver uses the display DISPLAY names instead.
if [ "${VOK_GUI_DISPLAY:-}" != user ] || [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
fi

# The driver's verdict is its last line, "N passed, M failed".  Under a
# heavy load Wine has once kept the driver's process from ending after that
# line: once the line is there, the process gets 30 seconds to end, then the
# prefix's processes are ended and the verdict is taken from the line.
status=0
driver_out="$work/driver.out"
: >"$driver_out"
wine "$driver" "$(winepath -w "$work/dist/SETUP.EXE")" "$(winepath -w "$work/dist")" \
  "$(winepath -w "$shots")" "$scenario" </dev/null >"$driver_out" 2>&1 &
driver_pid=$!
tail -n +1 -f --pid="$driver_pid" "$driver_out" &
tail_pid=$!
verdict_since=
ended_after_verdict=
while kill -0 "$driver_pid" 2>/dev/null; do
  if [ -z "$verdict_since" ] && grep -Eq '^[0-9]+ passed, [0-9]+ failed' "$driver_out"; then
    verdict_since=$SECONDS
  fi
  if [ -n "$verdict_since" ] && [ $((SECONDS - verdict_since)) -ge 30 ]; then
    echo "# the driver did not end within 30 s of its verdict: its prefix is ended"
    ended_after_verdict=1
    end_wine
    kill -9 "$driver_pid" 2>/dev/null || true
    break
  fi
  sleep 0.2
done
wait "$driver_pid" || status=$?
wait "$tail_pid" 2>/dev/null || true
verdict=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$driver_out" | tail -n 1 | tr -d '\r')
if [ -n "$ended_after_verdict" ]; then
  # Ended here after its verdict: the verdict decides.
  case "$verdict" in
    "0 passed, "*) status=1 ;;
    *" passed, 0 failed") status=0 ;;
    *) status=1 ;;
  esac
fi
end_wine
python3 "$here/gui_scenarios.py" check "$scenario" "$work" || status=1
for bmp in "$shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  if convert "$bmp" "${bmp%.bmp}.png"; then
    rm -f "$bmp"
  else
    echo "cannot turn $bmp into PNG (ImageMagick's convert)"
    status=1
  fi
done
[ "$status" -ne 0 ] || rm -rf "$work/prefix"
exit $status
