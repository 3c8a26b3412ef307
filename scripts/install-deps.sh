#!/usr/bin/env bash
# Installs the Debian packages the native build, its tests and benchmarks
# need, when they are missing.  The Windows cross build and Wine test bed
# have their own script, run from here when present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 7zip libarchive-tools clang-tidy time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ -x "$here/install-windows-deps.sh" ] && [ "${KEX_NATIVE_ONLY:-0}" != 1 ]; then
  "$here/install-windows-deps.sh"
fi
