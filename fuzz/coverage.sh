#!/usr/bin/env bash
# Line coverage of the engine by the fuzz corpus: coverage.sh [CORPUS_DIR]
#
# Builds the replay programs with clang's source-based coverage in
# build-cov, replays every input of CORPUS_DIR/TARGET (default: the corpus
# that fuzz/run.sh grew in build-fuzz/corpus) and prints llvm-cov's report
# for the engine's files.
set -euo pipefail
if ! command -v llvm-cov-14 >/dev/null || ! command -v llvm-profdata-14 >/dev/null; then
    echo "coverage.sh needs llvm-cov-14 and llvm-profdata-14 (Debian package llvm-14)" >&2
    exit 1
fi
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-fuzz/corpus}
build=$top/build-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
targets=(archive extract inflate explode unshrink unreduce)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/replay_}" >/dev/null
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=()
for t in "${targets[@]}"; do
    [ -d "$corpus/$t" ] || continue
    LLVM_PROFILE_FILE="$build/profiles/$t-%p.profraw" "$build/fuzz/replay_$t" "$corpus/$t" \
        2>/dev/null | tail -1 || true
    objects+=(-object "$build/fuzz/replay_$t")
done
llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/profiles/all.profdata"
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$build/profiles/all.profdata" \
    "$top/engine" -ignore-filename-regex='win32\.cpp'
