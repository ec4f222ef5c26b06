#!/usr/bin/env bash
# Builds the Debian package of the program (optimised, without tests) into
# build/package/: tappora_VERSION_ARCH.deb. Its library dependencies are
# computed from the program (dpkg-shlibdeps, from dpkg-dev).
#
#   bash scripts/package.sh
#   sudo apt install ./build/package/tappora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/package-build
out=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPPORA_BUILD_TESTS=OFF \
  -DTAPPORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tappora
rm -f "$out"/tappora_*.deb
# The archiver needs a UTF-8 locale for the exercise files' Japanese names.
LC_ALL=C.UTF-8 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/tappora_*.deb
