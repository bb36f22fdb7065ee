#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Photographs the real program on a virtual display for the README: the main
# window during a DEMO run (a minute of rows from the simulated meter, then
# Start ("Пуск") pressed so that polling goes on) and the plot window over the
# same rows. Run it again whenever the windows change (about two minutes).
#   bash scripts/screenshot.sh [FOLDER]   (default: docs; writes screenshot.png
#                                          and plot.png there)
#   IONLOG_BUILD_DIR   build folder (default: build)
#   IONLOG_DISPLAY     X display number to use (default: 15)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs}")"
build="$(realpath "${IONLOG_BUILD_DIR:-build}")"
display=":${IONLOG_DISPLAY:-15}"
bash scripts/install-packages.sh screenshot
cmake --build "$build" --target ionlog ionlog-cli

work="/tmp/ionlog-demo-${display#:}"  # shown in the window titles
rm -rf "$work"
mkdir -p "$work" "$out"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A minute of rows the meter measured before the window opened.
"$build/tools/ionlog-cli/ionlog-cli" poll --port DEMO --interval 3 --count 20 "$work/DATA 1.DBF" \
  >/dev/null
printf '[Main]\nComPort=DEMO\nDB=%s\nMainForm_Left=40\nMainForm_Top=30\nMainForm_Width=1000\nMainForm_Height=420\n' \
  "$work/DATA 1.DBF" >"$work/INI.ini"

Xvfb "$display" -screen 0 1080x760x24 -nolisten tcp &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox &
pids+=($!)
# A window mapped while the window manager is still starting can stay unmapped.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break
  sleep 0.1
done
(cd "$work" && LANG=C.UTF-8 exec "$build/src/app/ionlog") &
pids+=($!)
window="$(timeout 60 xdotool search --sync --onlyvisible --name 'Чтение данных')"
sleep 1
# Start sits at the top left of the panel under the menu bar.
xdotool windowactivate --sync "$window" mousemove --window "$window" 50 40 click 1
sleep 8  # two more intervals of the meter: rows arrive while polling goes on
import -frame -window "$window" "$out/screenshot.png"
echo "$out/screenshot.png"

# View → Plot (Ctrl+G).
xdotool key --window "$window" ctrl+g
plot="$(timeout 30 xdotool search --sync --onlyvisible --name '^График')"
xdotool windowmove --sync "$plot" 40 30 windowactivate --sync "$plot"
sleep 2  # drawn, and one more row followed
import -frame -window "$plot" "$out/plot.png"
echo "$out/plot.png"
