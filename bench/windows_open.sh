#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Opening a data file of a million rows in the window: under wine against
# Linux on the same machine, one run each of ionlog-bench-window's bigfile part
# (open to the first rows painted, Qt's offscreen platform). Builds the
# benchmark natively and with Qt for MinGW (scripts/windows.sh must have run
# once: it unpacks Qt for MinGW). Prints both figures and their ratio.
#   IONLOG_BENCH_LINUX_DIR    native build folder (build-bench)
#   IONLOG_BENCH_WINDOWS_DIR  cross build folder (build-windows-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
qt=/opt/qt6-mingw64
linux_dir=${IONLOG_BENCH_LINUX_DIR:-build-bench}
windows_dir=${IONLOG_BENCH_WINDOWS_DIR:-build-windows-bench}
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$linux_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIONLOG_BENCH=ON \
  "${launcher[@]}" > /dev/null
cmake --build "$linux_dir" -j 2 --target ionlog-bench-window
cmake -S . -B "$windows_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIONLOG_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON "${launcher[@]}" > /dev/null
cmake --build "$windows_dir" -j 2 --target ionlog-bench-window

# The figure of "open to first rows painted", in ms.
open_ms() { sed -n 's/.*open to first rows painted \([0-9.]*\) ms.*/\1/p' "$1"; }

export QT_QPA_PLATFORM=offscreen
linux=$(mktemp) windows=$(mktemp)
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix" "$linux" "$windows"' EXIT
"$linux_dir/bench/app/ionlog-bench-window" bigfile | tee "$linux"
# A fresh prefix of Windows 10; Qt's DLLs and plugins where they were unpacked.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine hands a program no variable named QT_*, but WINEQT_* as QT_*.
export WINEPATH='Z:\opt\qt6-mingw64\bin' WINEQT_PLUGIN_PATH='Z:\opt\qt6-mingw64\plugins'
export WINEQT_QPA_PLATFORM=offscreen
unset DISPLAY
timeout -k 10 300 /usr/lib/wine/wine64 wineboot -i > /dev/null 2>&1
timeout -k 10 60 /usr/lib/wine/wine64 winecfg /v win10 > /dev/null 2>&1
timeout -k 10 600 /usr/lib/wine/wine64 "$windows_dir/bench/app/ionlog-bench-window.exe" bigfile \
  2> /dev/null | tr -d '\r' | tee "$windows"
/usr/bin/python3 -c 'import sys; l, w = map(float, sys.argv[1:]); print(f"open under wine {w:.0f} ms, on Linux {l:.0f} ms: ratio {w / l:.2f} (goal: at most 2)")' \
  "$(open_ms "$linux")" "$(open_ms "$windows")"
