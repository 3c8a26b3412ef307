#!/usr/bin/env bash
# The fuzz part of the test command: every fuzz target runs briefly
# (KEX_FUZZ_SECONDS each, all side by side; about a minute in all with the
# build).  Longer runs are made by hand with fuzz/run.sh.  Inputs slower
# than 5 seconds count as findings here; the machine may be small and busy.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KEX_FUZZ_SLOW=${KEX_FUZZ_SLOW:-5} exec "$top/fuzz/run.sh" "${KEX_FUZZ_SECONDS:-20}"
