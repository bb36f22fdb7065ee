#!/usr/bin/env bash
# Installs the Debian packages that ionlog needs to build, run and test, when
# they are missing, then configures and builds the project.
#   IONLOG_BUILD_DIR   build folder (default: build)
#   IONLOG_CMAKE_ARGS  extra arguments for cmake's configure step
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev
  libqcustomplot-dev qt6-svg-dev
  qt6-charts-dev libqt6opengl6-dev
  clang libclang-rt-14-dev
  python3 python3-dbfread python3-dbf libshp-dev libxml2-utils
  libreoffice-calc-nogui
  xvfb xauth imagemagick fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${IONLOG_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${IONLOG_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
