#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds ionlog, then runs every test.
#   IONLOG_CTEST_ARGS  extra arguments for ctest (e.g. -L device)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# shellcheck disable=SC2086
ctest --test-dir "${IONLOG_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" ${IONLOG_CTEST_ARGS:-}
