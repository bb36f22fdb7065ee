#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of ionlog into dist/: ionlog, ionlog-cli and
# ionlog-sim in /usr/bin with their manual pages, the desktop entry, the icon,
# the copyright file and the changelog. Its dependencies are read from the
# libraries the programs link (dpkg-shlibdeps).
#   IONLOG_PACKAGE_BUILD_DIR  build folder (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh run package

build="${IONLOG_PACKAGE_BUILD_DIR:-build-package}"
# Debian's own compiler and linker flags, with all of its hardening
# (fortified functions, relocations read-only and bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$(nproc)"
desktop-file-validate data/ionlog.desktop
(cd "$build" && cpack -G DEB)
mkdir -p dist
cp "$build"/ionlog_*.deb dist/
ls -l dist/ionlog_*.deb
