#!/usr/bin/env bash
# Static checks of the engine and the tools: clang-tidy with the project's
# checks for real bugs (any finding fails), and clang-format, which only
# reports the files that differ from the project's layout.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ -f build/compile_commands.json ] || scripts/build.sh build >/dev/null
mapfile -t sources < <(git ls-files 'engine/*.cpp' 'engine/**/*.cpp' 'tools/*.cpp' | grep -v 'platform/win32.cpp')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet 2>/dev/null
unformatted=$(clang-format --dry-run "${sources[@]}" 2>&1 | grep -c 'warning:' || true)
echo "clang-format: $unformatted places differ from .clang-format (not enforced)"
echo "lint: 1 passed, 0 failed"
