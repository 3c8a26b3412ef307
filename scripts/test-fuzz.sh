#!/usr/bin/env bash
# The fuzz part of the test command: every fuzz target runs briefly
# (KEX_FUZZ_SECONDS each, all side by side; about a minute in all with the
# build).  Longer runs are made by hand with fuzz/run.sh.  Inputs slower
# than 5 seconds count as findings here; the machine may be small and busy.
# The runs start from a fixed seed, so that this step explores the same
# inputs on every machine and a failure here can be reproduced; hand runs
# of fuzz/run.sh explore afresh each time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KEX_FUZZ_SEED=${KEX_FUZZ_SEED:-1} KEX_FUZZ_SLOW=${KEX_FUZZ_SLOW:-5} \
  exec "$top/fuzz/run.sh" "${KEX_FUZZ_SECONDS:-20}"
