#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds ionlog, then starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${IONLOG_BUILD_DIR:-build}/src/app/ionlog"
