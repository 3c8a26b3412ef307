#!/usr/bin/env bash
# Installs the Debian packages the native build, its tests and benchmarks
# need, when they are missing (dpkg-dev and file serve the Debian package that
# CPack makes, groff-base the check of the manual pages, libssl-dev the
# WinZip AES decryption through libcrypto, opened when needed; libbz2-dev,
# liblzma-dev and libzstd-dev the methods read through those libraries;
# zstd the tests' Zstandard streams).  The Windows cross
# build and Wine test bed have their own script, run from here when present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 9>&-
}

# One install at a time on a machine: a test run in another work tree may be
# installing the same packages, and apt-get update fails at once on another
# run's lock instead of waiting for it.  The check comes after the wait, so
# what the other run installed is not installed again.  (apt-get does not get
# the lock's descriptor, so that no service started by a package's install
# keeps holding it.)
exec 9>/tmp/kextra-install-deps.lock
flock 9

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 7zip libarchive-tools clang-tidy
          clang-format time dpkg-dev file groff-base
          libdeflate-tools libssl-dev libbz2-dev liblzma-dev libzstd-dev zstd)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}" >/dev/null
fi
# The Windows script takes the same lock itself.
flock -u 9
exec 9>&-

if [ -x "$here/install-windows-deps.sh" ] && [ "${KEX_NATIVE_ONLY:-0}" != 1 ]; then
  "$here/install-windows-deps.sh"
fi
