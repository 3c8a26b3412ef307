#!/usr/bin/env bash
# Installs what the 32-bit Windows cross build and its Wine test bed need,
# when it is missing: the mingw-w64 i686 compilers (posix thread model),
# Wine with its 32-bit part (which needs dpkg's i386 architecture), Xvfb for
# tests that need a display, the GoogleTest sources that the cross build
# compiles, and ImageMagick, which turns the setup tests' screenshots into PNG
# files, the time-zone data that the Windows time tests set TZ from, and
# osslsigncode with openssl, which sign SETUP.EXE (the build's signing option
# and the signing test, which makes throwaway certificates).
# Safe to run again: it does nothing when all of it is present.
set -euo pipefail

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 9>&-
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# One install at a time on a machine, as in install-deps.sh (the same lock).
exec 9>/tmp/kextra-install-deps.lock
flock 9

packages=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          mingw-w64-i686-dev wine wine32:i386 xvfb xauth googletest cmake ninja-build
          imagemagick tzdata osslsigncode openssl)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
updated=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_get update -qq
  updated=1
fi
if ! apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  [ $updated = 1 ] || apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
