#!/usr/bin/env bash
# Builds the Debian package of ionlog into dist/: ionlog, ionlog-cli and
# ionlog-sim in /usr/bin, the desktop entry and the icon. Its dependencies are
# read from the libraries the programs link (dpkg-shlibdeps).
#   IONLOG_PACKAGE_BUILD_DIR  build folder (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh run package

build="${IONLOG_PACKAGE_BUILD_DIR:-build-package}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j "$(nproc)" --target ionlog ionlog-cli ionlog-sim
desktop-file-validate data/ionlog.desktop
(cd "$build" && cpack -G DEB)
mkdir -p dist
cp "$build"/ionlog_*.deb dist/
ls -l dist/ionlog_*.deb
