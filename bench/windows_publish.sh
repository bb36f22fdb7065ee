#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rows published per second by one bench under wine against Linux on the same
# machine, in one run (publish_bench): the Linux ionlog-cli publish beside the
# shipped ionlog-cli.exe of the portable folder, into the same throwaway
# broker, gatherer and PostgreSQL. Builds the benchmark natively; the Windows
# program is the one scripts/windows.sh packed (run it once first). Prints
# both figures and their ratio.
#   IONLOG_BENCH_LINUX_DIR    native build folder (build-bench)
#   IONLOG_BENCH_WINDOWS_DIR  the Windows build folder of scripts/windows.sh (build-windows)
#   IONLOG_BENCH_ROWS         rows of the smaller data file (10000)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_dir=${IONLOG_BENCH_LINUX_DIR:-build-bench}
windows_dir=${IONLOG_BENCH_WINDOWS_DIR:-build-windows}
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cli=$(find "$(realpath "$windows_dir")/dist" -maxdepth 2 -name ionlog-cli.exe -print -quit 2>/dev/null || true)
if [ -z "$cli" ]; then echo "no ionlog-cli.exe in $windows_dir/dist: run scripts/windows.sh first"; exit 1; fi
cmake -S . -B "$linux_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIONLOG_BENCH=ON \
  "${launcher[@]}" > /dev/null
cmake --build "$linux_dir" -j 2 --target publish_bench

# A fresh prefix with a wineserver kept running, so that each start of the
# program costs the same; its output to files (wine's helpers keep pipes open).
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
/usr/lib/wine/wineserver -p
timeout -k 10 300 /usr/lib/wine/wine64 wineboot -i > "$prefix/wineboot.log" 2>&1
"$linux_dir/bench/publish_bench" "${IONLOG_BENCH_ROWS:-10000}" /usr/lib/wine/wine64 "$cli"
