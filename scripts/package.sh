#!/usr/bin/env bash
# Builds the Debian package of Quorbel (CPack's DEB generator; the library dependencies are
# computed from the binaries by dpkg-shlibdeps) and prints its path.
#
#   scripts/package.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build-release, configured for a release build when it does not exist.
# An existing build directory is used as it is: only the two programs and the compressed
# manual pages are brought up to date before packaging, so a tested build is packaged as is.
# The package lands in BUILD_DIR/deb/. Check it with
#   lintian BUILD_DIR/deb/quorbel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build-release}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --parallel "$(nproc)" --target Quorbel quorbel-render quorbel-package-docs >&2

rm -rf "$build/deb"
(cd "$build" && cpack -G DEB) >&2
deb=$(find "$build/deb" -maxdepth 1 -name 'quorbel_*.deb' | head -n1)
[ -n "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "$deb"
