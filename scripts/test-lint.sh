#!/usr/bin/env bash
# Static checks of the engine and the tools: clang-tidy with the project's
# checks for real bugs (any finding fails), and clang-format over every C and
# C++ file of the tree (any place that differs from .clang-format fails).
# clang-tidy reads the native build's compile commands, so the units that
# only the Windows build compiles (the Win32 platform layer, SETUP.EXE's
# runtime) are left to that build's warnings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ -f build/compile_commands.json ] || scripts/build.sh build >/dev/null
mapfile -t sources < <(git ls-files 'engine/*.cpp' 'engine/**/*.cpp' 'tools/*.cpp' | grep -v -E 'platform/(terminal_)?win32.cpp|tools/lean_runtime.cpp')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet 2>/dev/null
mapfile -t formatted < <(git ls-files '*.cpp' '*.h' '*.c')
differences=$(clang-format --dry-run "${formatted[@]}" 2>&1 | grep 'warning:' || true)
if [ -n "$differences" ]; then
  printf '%s\n' "$differences" | head -n 20
  echo "clang-format: $(printf '%s\n' "$differences" | wc -l) places differ from .clang-format (run clang-format -i on the files named)"
  echo "lint: 0 passed, 1 failed"
  exit 1
fi
echo "clang-format: ${#formatted[@]} files as .clang-format lays them out"
echo "lint: 1 passed, 0 failed"
