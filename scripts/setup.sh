#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running ionlog need, when it is missing, then
# configures and builds the project. With "test", also what only the tests need
# (with what building and checking the Debian package needs),
# and the tests are built too.
#   bash scripts/setup.sh [test]
#   IONLOG_BUILD_DIR   build folder (default: build)
#   IONLOG_CMAKE_ARGS  extra arguments for cmake's configure step
set -euo pipefail
cd "$(dirname "$0")/.."

build="${IONLOG_BUILD_DIR:-build}"
lists=(run)
testing=()
if [ "${1:-}" = test ]; then
  lists+=(test package)
  testing=(-DBUILD_TESTING=ON)
elif [ ! -f "$build/CMakeCache.txt" ]; then
  # A folder set up for the tests keeps building them.
  testing=(-DBUILD_TESTING=OFF)
fi
bash scripts/install-packages.sh "${lists[@]}"

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}" ${IONLOG_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
