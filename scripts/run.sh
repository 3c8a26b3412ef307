#!/usr/bin/env bash
# The main job: builds kextra and lists an archive with it
# (run.sh [archive]; the default is a fixture archive beside the project).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KEX_NATIVE_ONLY=1 "$top/scripts/install-deps.sh"
"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
"$top/build/kextra" -v "${1:-$top/../shared/fixtures/pkzip/PKZ204EN.ZIP}"
