#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs this build as the Debian package and checks it as Debian does: lintian
# fails on any error or warning that no override file in the package explains,
# and desktop-file-validate checks the desktop entry it installs.
#   check_package.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=("$work"/ionlog_*.deb)
dpkg-deb --contents "${deb[0]}"
dpkg-deb -x "${deb[0]}" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/ionlog.desktop"
lintian --fail-on error,warning --display-info --show-overrides "${deb[0]}"
