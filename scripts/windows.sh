#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Windows: cross-builds the programs (ionlog.exe, ionlog-cli.exe,
# ionlog-sim.exe) and the Windows tests with MinGW-w64 and Qt for MinGW
# (../shared/toolchains) into build-windows/, packs the portable folder, its
# zip and the installer into build-windows/dist/, and runs under wine against
# the simulated meter (built natively, on a pseudo-terminal that the wine
# prefix maps as COM7 and COM12):
#   * the tests of tests/windows (ctest, wine as the emulator), the window's
#     among them on Qt's offscreen platform;
#   * the registry's port list as ionlog-cli.exe ports shows it, DEMO last, and
#     a poll of DEMO;
#   * a poll and a notebook download by ionlog-cli.exe, stored byte for byte as
#     the Linux ionlog-cli stores them (the PC's clock columns aside);
#   * ionlog-sim.exe serving a COM port: the Linux ionlog-cli downloads the same
#     notebook from it as from the Linux meter;
#   * ionlog-cli.exe publishing into a Linux mosquitto and the Linux gatherer
#     (a throwaway PostgreSQL): every row in the table field for field; store
#     and forward across a broker outage and a killed bench; mqtts:// with a
#     CA file, and a wrong CA told as the Linux ionlog-cli tells it;
#   * the installer in a fresh Windows 10 prefix: the installed window on a
#     virtual display polls DEMO and a meter on a mapped COM port, the files
#     read by dbfread; with publishing on in its INI.ini and the broker's
#     password in the prefix's Credential Manager its rows reach the table;
#     a second start while it runs brings it to the front and ends by itself;
#     the uninstaller takes the program and leaves the data.
# Installs what is missing with apt-get. Every wine call has a time-out; the
# wineservers of the script's own prefixes are ended at the end. Exits non-zero
# on the first failure and prints how long each step took.
#   IONLOG_WINDOWS_BUILD_DIR   build folder (build-windows)
#   IONLOG_WINDOWS_NATIVE_DIR  a configured Linux build folder whose ionlog-cli
#                              and ionlog-sim serve (else one of its own)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/${IONLOG_WINDOWS_BUILD_DIR:-build-windows}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
qt=/opt/qt6-mingw64
libs=/opt/mingw64-libs
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

bash scripts/install-packages.sh run windows
mkdir -p "$out"
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  step "Qt for MinGW into $qt"
  tar -C / -xJf "$root/../shared/toolchains/qt6.4.2-mingw64.tar.xz"
fi

if [ ! -f "$libs/lib/libcrypto.dll.a" ]; then
  step "OpenSSL for MinGW into $libs"
  tar -C / -xJf "$root/../shared/toolchains/openssl3.0.22-mosquitto2.0.11-mingw64.tar.xz"
fi

step "libxlsxwriter for Windows"
# The .xlsx workbook's library, from Debian's source package (with Debian's
# patches), as a static library over MinGW's static zlib. apt reads the
# source index into a folder of its own, so the machine's lists stay as they are.
xlsxwriter=$out/xlsxwriter
if [ ! -f "$xlsxwriter/install/lib/libxlsxwriter.a" ]; then
  rm -rf "$xlsxwriter" && mkdir -p "$xlsxwriter/lists/partial" "$xlsxwriter/source"
  mirror=$({ sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources
    sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) .*/\2/p' /etc/apt/sources.list; } 2>/dev/null |
    grep -m1 '/debian/\?$' || true)
  echo "deb-src ${mirror:-http://deb.debian.org/debian} bookworm main" > "$xlsxwriter/sources.list"
  apt_source=(-o Dir::Etc::SourceList="$xlsxwriter/sources.list" -o Dir::Etc::SourceParts=-
    -o Dir::State::Lists="$xlsxwriter/lists" -o APT::Sandbox::User=root)
  apt-get "${apt_source[@]}" update > "$xlsxwriter.log"
  (cd "$xlsxwriter/source" && apt-get "${apt_source[@]}" source libxlsxwriter) >> "$xlsxwriter.log"
  cmake -S "$(find "$xlsxwriter/source" -mindepth 1 -maxdepth 1 -type d -name 'libxlsxwriter-*')" \
    -B "$xlsxwriter/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DCMAKE_INSTALL_PREFIX="$xlsxwriter/install" >> "$xlsxwriter.log"
  cmake --build "$xlsxwriter/build" -j "$(nproc)" >> "$xlsxwriter.log"
  cmake --install "$xlsxwriter/build" >> "$xlsxwriter.log"
fi

step "GoogleTest for Windows"
gtest=$out/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$gtest/install" > "$gtest.log"
  cmake --build "$gtest/build" -j "$(nproc)" >> "$gtest.log"
  cmake --install "$gtest/build" >> "$gtest.log"
fi

# CLI11 is header only: its headers and CMake file in a folder of their own,
# so that the cross-build finds them without the rest of /usr/include.
cli11=$out/cli11
mkdir -p "$cli11/include" "$cli11/share/cmake"
cp -r /usr/include/CLI "$cli11/include/"
cp -r /usr/share/cmake/CLI11 "$cli11/share/cmake/"
# nlohmann-json the same way.
json=$out/nlohmann-json
mkdir -p "$json/include" "$json/share/cmake"
cp -r /usr/include/nlohmann "$json/include/"
cp -r /usr/share/cmake/nlohmann_json "$json/share/cmake/"

step "cross-build"
# Qt's toolchain file finds Qt for MinGW and loads ours; moc, rcc and uic are Debian's.
# What ships is optimised as on Linux (-O2) but without debug information,
# which nobody reads from a stripped program; unity batches of a library's
# sources parse the heavy Qt headers once per batch.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DIONLOG_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DGTest_DIR="$gtest/install/lib/cmake/GTest" \
  -DCLI11_DIR="$cli11/share/cmake/CLI11" -Dnlohmann_json_DIR="$json/share/cmake/nlohmann_json" \
  -DOPENSSL_ROOT_DIR="$libs" -DOPENSSL_INCLUDE_DIR="$libs/include" \
  -DOPENSSL_CRYPTO_LIBRARY="$libs/lib/libcrypto.dll.a" -DLIB_EAY="$libs/lib/libcrypto.dll.a" \
  -DSSL_EAY="$libs/lib/libssl.dll.a" -DMosquitto_INCLUDE_DIR="$libs/include" \
  -DMosquitto_LIBRARY="$libs/lib/libmosquitto.dll.a" \
  -DXLSXWRITER_INCLUDE_DIR="$xlsxwriter/install/include" \
  -DXLSXWRITER_LIBRARY="$xlsxwriter/install/lib/libxlsxwriter.a" \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  -DBUILD_TESTING=ON "${launcher[@]}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-test.sh" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  > "$out/configure.log"
mapfile -t tests < <(ninja -C "$out" -t targets all | sed -n 's|^\(tests/windows/[^:]*\.exe\):.*|\1|p')
cmake --build "$out" -j "$(nproc)" --target ionlog ionlog-cli ionlog-sim -- "${tests[@]}"

step "portable folder, zip and installer"
version=$(sed -n 's/^project(ionlog VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=ionlog-$version-win64
dist=$out/dist/$name
rm -rf "$out/dist" && mkdir -p "$dist/platforms" "$dist/styles"
cp "$out/src/app/ionlog.exe" "$out/tools/ionlog-cli/ionlog-cli.exe" \
  "$out/tools/ionlog-sim/ionlog-sim.exe" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
x86_64-w64-mingw32-strip "$dist"/*.exe
# Every DLL of Qt for MinGW that the programs and plugins import, and what
# those import in turn; the system's own DLLs are not there.
queue=("$dist"/*.exe "$dist"/platforms/*.dll "$dist"/styles/*.dll)
while ((${#queue[@]})); do
  file=${queue[0]} && queue=("${queue[@]:1}")
  while read -r dll; do
    found=$(find "$qt/bin" "$libs/bin" -maxdepth 1 -iname "$dll" -print -quit)
    if [ -n "$found" ] && [ ! -e "$dist/$(basename "$found")" ]; then
      cp "$found" "$dist/"
      queue+=("$dist/$(basename "$found")")
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# The licence texts of the MQTT library and OpenSSL, whose DLLs ship.
for library in mosquitto openssl; do
  mkdir -p "$dist/licenses/$library"
  cp "$libs/share/licenses/$library"/* "$dist/licenses/$library/"
done
# The icon the build put inside ionlog.exe, for the Start menu and Apps.
cp "$out/src/app/ionlog.ico" "$dist/"
(cd "$out/dist" && rm -f "$name.zip" && /usr/bin/python3 -m zipfile -c "$name.zip" "$name")
# What the uninstaller deletes: the files of the folder, then its subfolders
# (deepest first) once empty, and nothing else.
(cd "$dist" && find . -type f | sed 's|^\./||; s|/|\\|g; s|^|Delete "$INSTDIR\\|; s|$|"|' &&
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|RMDir "$INSTDIR\\|; s|$|"|') \
  > "$out/dist/files.nsh"
setup=$out/dist/ionlog-$version-setup.exe
company=$(sed -n 's/^set(IONLOG_COMPANY "\(.*\)")$/\1/p' CMakeLists.txt)
copyright=$(sed -n 's/^set(IONLOG_COPYRIGHT "\(.*\)")$/\1/p' CMakeLists.txt)
makensis -V2 -DVERSION="$version" -DCOMPANY="$company" -DCOPYRIGHT="$copyright" \
  -DDIST="$dist" -DFILES="$out/dist/files.nsh" -DOUTFILE="$setup" scripts/windows/ionlog.nsi \
  > "$out/makensis.log"
size=$(stat -c %s "$setup")
echo "installer $(basename "$setup"): $((size / 1024)) KiB; zip: $(($(stat -c %s "$out/dist/$name.zip") / 1024)) KiB"
if ((size > 30 * 1024 * 1024)); then echo "the installer is larger than 30 MB"; exit 1; fi

step "the programs' resources"
# Each program and the setup carry their version information (read back by
# wrestool as Explorer reads it); ionlog.exe its icon; the programs their
# manifest with the UTF-8 code page and per-monitor DPI awareness.
for file in "$dist"/*.exe "$setup"; do
  strings=$(wrestool -x --raw -t 16 "$file" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '\n')
  for key in ProductName CompanyName LegalCopyright FileDescription "$version"; do
    grep -qF "$key" <<< "$strings" || { echo "$(basename "$file"): no $key"; exit 1; }
  done
  grep -qF "GPL-3.0-or-later" <<< "$strings" || { echo "$(basename "$file"): no licence"; exit 1; }
done
for file in "$dist"/*.exe; do
  manifest=$(wrestool -x --raw -t 24 "$file")
  for text in '>UTF-8</activeCodePage>' '>PerMonitorV2</dpiAwareness>' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'; do
    grep -qF "$text" <<< "$manifest" || { echo "$(basename "$file"): manifest without $text"; exit 1; }
  done
done
# The icon inside ionlog.exe, from 16 to 256 pixels, as in the Start menu's ionlog.ico.
wrestool -x -t 14 -o "$out/ionlog-inside.ico" "$dist/ionlog.exe"
diff <(icotool -l "$out/ionlog-inside.ico" | sed 's/--index=[0-9]* //') \
  <(icotool -l "$dist/ionlog.ico" | sed 's/--index=[0-9]* //')
icotool -l "$out/ionlog-inside.ico" | grep -q -- '--width=256' || { echo "ionlog.exe: no 256 px icon"; exit 1; }

step "native meter and ionlog-cli"
if [ -n "${IONLOG_WINDOWS_NATIVE_DIR:-}" ]; then
  native=$root/$IONLOG_WINDOWS_NATIVE_DIR
else
  native=$out/native
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIONLOG_GUI=OFF \
    -DBUILD_TESTING=OFF "${launcher[@]}" > "$native.log"
fi
cmake --build "$native" -j "$(nproc)" --target ionlog-cli ionlog-sim

# A prefix of our own with a Russian system locale (code page 1251; wine takes
# a program's code page from its LANG, so English, 1252, is a LANG away), the
# locales compiled into the build folder so that the machine's stay as they
# are. Its wineserver runs to the end: the port list lives in a volatile key.
# Wine's output goes to files: its helpers keep a pipe open long after a
# program ends.
for locale in ru_RU en_US; do
  if [ ! -d "$out/locale/$locale.UTF-8" ]; then
    mkdir -p "$out/locale"
    localedef -i "$locale" -f UTF-8 "$out/locale/$locale.UTF-8"
  fi
done
# No display and no Mono or Gecko: console programs only, nothing to download.
unset DISPLAY
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH=$out/locale LANG=ru_RU.UTF-8
# The programs of the build folder find Qt for MinGW's DLLs and plugins where
# it was unpacked; the installed ones only beside themselves. (Wine hands a
# program no variable named QT_*, but WINEQT_* as QT_*.)
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${libs//\//\\}\\bin" WINEQT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
run=$out/run
rm -rf "$run" && mkdir -p "$run" "$WINEPREFIX"
pids=()
prefixes=("$WINEPREFIX")
immutable=
central=
cleanup() {
  local status=$?
  if [ -n "$central" ]; then
    as_postgres "$pg_bin/pg_ctl" -D "$central/pg" -m immediate stop > /dev/null 2>&1 || true
  fi
  if [ -n "$immutable" ]; then chattr -i "$immutable" || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  local prefix dir
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX=$prefix timeout 30 "$wineserver" -k 2>/dev/null || true
    # Wine's device host can outlive its wineserver: end what still runs in
    # the script's prefixes (and only there).
    for dir in /proc/[0-9]*; do
      [ "${dir#/proc/}" != "$$" ] || continue
      if grep -qxzF "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null; then
        kill -9 "${dir#/proc/}" 2>/dev/null || true
      fi
    done
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((status != 0)); then echo "== Windows: FAILED (logs in $run)"; fi
  return "$status"
}
trap cleanup EXIT
# A program under wine ends within a minute or is ended.
wine_run() { timeout -k 10 60 "$wine" "$@"; }
"$wineserver" -f -p > "$run/wineserver.log" 2>&1 &
pids+=($!)
timeout -k 10 300 "$wine" wineboot -i > "$run/wineboot.log" 2>&1

# Waits until file holds its first line (what tells that its writer is ready);
# fails after 60 s.
first_line() {
  local waited=0
  until grep -q . "$1" 2>/dev/null; do
    if ((++waited > 600)); then echo "$2 did not start"; exit 1; fi
    sleep 0.1
  done
}

# The meter's SYNs 600 ms apart: a 20 ms read under wine takes nearer 30 ms.
start_meter() {
  "$native/tools/ionlog-sim/ionlog-sim" --syn-interval 600 --clock '2026-12-17 10:00:00' \
    --notebook 30 > "$run/meter.out" 2> "$run/meter.err" &
  pids+=($!)
  first_line "$run/meter.out" "the simulated meter"
  pty=$(head -n 1 "$run/meter.out")
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com7"
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com12"
}
start_meter

step "tests under wine"
IONLOG_TEST_COM_PORT=COM7 IONLOG_TEST_COM_PORT_ABOVE_9=COM12 \
  timeout -k 10 1800 ctest --test-dir "$out" --output-on-failure --timeout 300
step "file names in any script under code page 1252"
LANG=en_US.UTF-8 timeout -k 10 600 ctest --test-dir "$out" --output-on-failure --timeout 300 \
  -R 'WindowsPlatform\.(Paths|Names)|WindowNames'

step "the registry's port list"
key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
wine_run reg delete "$key" /va /f > "$run/reg.log" 2>&1 || true
for port in COM10 COM2 COM1 COM100; do
  wine_run reg add "$key" /v "\\Device\\$port" /t REG_SZ /d "$port" /f >> "$run/reg.log" 2>&1
done
cli=$out/tools/ionlog-cli/ionlog-cli.exe
wine_run "$cli" ports > "$run/ports.txt" 2>&1
if [ "$(tr -d '\r' < "$run/ports.txt")" != $'COM1\nCOM2\nCOM10\nDEMO' ]; then
  echo "ports listed:"; cat "$run/ports.txt"; exit 1
fi

# Reads a data file as an outside program does; fails unless it holds at least
# the given number of measurements with a value, a unit, a date and a time.
check_rows() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from dbfread import DBF
rows = list(DBF(sys.argv[1], encoding="cp1251"))
good = [r for r in rows if r["VALUE"].strip() and r["UNIT"].strip() and r["DATE"] and r["TIME"]]
if len(good) < int(sys.argv[2]) or len(good) != len(rows):
    sys.exit(f"{sys.argv[1]}: {len(good)} of {len(rows)} rows are measurements: {rows}")
print(f"{sys.argv[1]}: {len(rows)} rows, the first {dict(rows[0])}")
PY
}

step "ionlog-cli.exe polls DEMO"
wine_run "$cli" poll --port DEMO --interval 3 --count 2 "Z:${run//\//\\}\\demo-poll.dbf" \
  > "$run/demo-poll.out" 2> "$run/demo-poll.err"
check_rows "$run/demo-poll.dbf" 2
# The same into a folder and a file that no 8-bit code page names together,
# under an English system (code page 1252).
names=$run/"実験室 Лаборатория"
mkdir -p "$names"
LANG=en_US.UTF-8 wine_run "$cli" poll --port DEMO --interval 3 --count 2 \
  "Z:${names//\//\\}\\проба α-Na.dbf" > "$run/demo-names.out" 2> "$run/demo-names.err"
check_rows "$names/проба α-Na.dbf" 2

# The same files from the Linux and the Windows ionlog-cli: equal bytes but
# for the header's date of the last change and the PC's TIME and DATE. Both
# run with the same (C) regional settings.
same_files() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
def masked(path):
    data = bytearray(open(path, "rb").read())
    data[1:4] = b"\0\0\0"
    header, record = struct.unpack_from("<HH", data, 8)
    offset, at = 1, 32
    while data[at] != 0x0D:
        name, width = data[at:at + 11].split(b"\0")[0], data[at + 16]
        if name in (b"TIME", b"DATE"):
            for row in range(header + offset, len(data) - 1, record):
                data[row:row + width] = b"#" * width
        offset, at = offset + width, at + 32
    return bytes(data)
a, b = masked(sys.argv[1]), masked(sys.argv[2])
sys.exit(0 if a == b and len(a) > 449 else f"{sys.argv[1]} and {sys.argv[2]} differ")
PY
}
native_cli=$native/tools/ionlog-cli/ionlog-cli
for command in poll notebook; do
  step "$command: Linux and Windows files"
  args=(--port COM7 --trace)
  [ "$command" = poll ] && args+=(--interval 3 --count 2)
  LC_ALL=C timeout -k 10 60 "$native_cli" "$command" "${args[@]/COM7/$pty}" "$run/linux-$command.dbf" \
    > "$run/linux-$command.out" 2> "$run/linux-$command.err"
  LC_ALL=C LANG=C wine_run "$cli" "$command" "${args[@]}" "Z:${run//\//\\}\\windows-$command.dbf" \
    > "$run/windows-$command.out" 2> "$run/windows-$command.err"
  same_files "$run/linux-$command.dbf" "$run/windows-$command.dbf"
  # The same request frames went out.
  diff <(grep '^>>' "$run/linux-$command.err") <(grep '^>>' "$run/windows-$command.err" | tr -d '\r')
done
step "ionlog-sim.exe on a COM port: its notebook as the Linux meter's"
# Two pseudo-terminals joined back to back, a null-modem cable: ionlog-sim.exe
# serves one as COM5, the Linux ionlog-cli downloads from the other.
/usr/bin/python3 -c '
import os, select, tty
m1, s1 = os.openpty(); m2, s2 = os.openpty()
for fd in (s1, s2): tty.setraw(fd)
print(os.ttyname(s1), os.ttyname(s2), flush=True)
while True:
    for fd in select.select([m1, m2], [], [])[0]:
        os.write(m2 if fd == m1 else m1, os.read(fd, 4096))
' > "$run/cable.out" 2> "$run/cable.err" &
pids+=($!)
first_line "$run/cable.out" "the null-modem cable"
read -r sim_end cli_end < "$run/cable.out"
ln -sfn "$sim_end" "$WINEPREFIX/dosdevices/com5"
timeout -k 10 300 "$wine" "$out/tools/ionlog-sim/ionlog-sim.exe" --port COM5 --syn-interval 600 \
  --clock '2026-12-17 10:00:00' --notebook 30 > "$run/sim-exe.out" 2> "$run/sim-exe.err" &
pids+=($!)
first_line "$run/sim-exe.out" "ionlog-sim.exe"
LC_ALL=C timeout -k 10 60 "$native_cli" notebook --port "$cli_end" "$run/sim-exe-notebook.dbf" \
  > "$run/sim-exe-notebook.out" 2> "$run/sim-exe-notebook.err"
same_files "$run/linux-notebook.dbf" "$run/sim-exe-notebook.dbf"
# A Windows bench publishing into a Linux broker and gatherer: one throwaway
# PostgreSQL cluster and one mosquitto (a plain, a TLS and a password
# listener, its queue kept across a restart) serve every check.
step "publishing from Windows: the broker and the gatherer"
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
# initdb refuses to run as root; the cluster's folder is one the postgres user may write.
as_postgres() { if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi; }
central=$(mktemp -d /tmp/ionlog-central.XXXXXX)
chmod 0777 "$central"
as_postgres "$pg_bin/initdb" -A trust -U postgres -D "$central/pg" > "$central/initdb.log" 2>&1
as_postgres "$pg_bin/pg_ctl" -D "$central/pg" -w -l "$central/postgres.log" \
  -o "-k $central -c listen_addresses=''" start > "$central/pg_ctl.log" 2>&1
db="host=$central user=postgres dbname=postgres"
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port) tls_port=$(free_port) login_port=$(free_port)
# The broker's one user, who logs in on the password listener.
broker_user=bench broker_password='stand 7 horse'
mosquitto_passwd -c -b "$central/passwords" "$broker_user" "$broker_password" > "$central/passwd.log" 2>&1
for ca in ca other; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=$ca" -keyout "$central/$ca.key" -out "$central/$ca.crt" > "$central/$ca.log" 2>&1
done
echo "subjectAltName=IP:127.0.0.1" > "$central/server.ext"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
  -keyout "$central/server.key" -out "$central/server.csr" > "$central/server.log" 2>&1
openssl x509 -req -days 2 -in "$central/server.csr" -CA "$central/ca.crt" -CAkey "$central/ca.key" \
  -CAcreateserial -extfile "$central/server.ext" -out "$central/server.crt" >> "$central/server.log" 2>&1
cat > "$central/mosquitto.conf" <<CONF
per_listener_settings true
persistence true
persistence_location $central/
max_queued_messages 0
listener $port 127.0.0.1
allow_anonymous true
listener $tls_port 127.0.0.1
allow_anonymous true
cafile $central/ca.crt
certfile $central/server.crt
keyfile $central/server.key
listener $login_port 127.0.0.1
allow_anonymous false
password_file $central/passwords
CONF
# As root the broker would change to the user mosquitto, who may not read here.
if ((EUID == 0)); then echo "user root" >> "$central/mosquitto.conf"; fi
# Starts the broker and waits until it takes connections.
start_broker() {
  /usr/sbin/mosquitto -c "$central/mosquitto.conf" >> "$central/mosquitto.log" 2>&1 &
  broker=$!
  pids+=("$broker")
  local waited=0
  until (exec 3<> "/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    if ((++waited > 600)); then echo "mosquitto did not start"; exit 1; fi
    sleep 0.1
  done
}
start_broker
"$native_cli" gather --mqtt "mqtt://127.0.0.1:$port/lab" --db "$db" --client-id gatherer \
  > "$central/gather.log" 2>&1 &
pids+=($!)

# Waits (two minutes at most) until the table holds the rows of a bench's data
# file field for field; the query's columns are the checker's.
table_matches_file() {
  local bench=$1 file=$2 waited=0
  until
    as_postgres "$pg_bin/psql" -h "$central" -U postgres -d postgres -XAtq -F '|' -c "
      SELECT record, n, meter_serial, chan, mode, ion, unit, value_text,
             coalesce(temperature::text, ''), note, deleted::text::char,
             to_char(instrument_time, 'DDMMYYHH24MISS'), to_char(pc_time, 'DDMMYYHH24MISS')
      FROM measurements WHERE bench = '$bench' ORDER BY record" > "$central/$bench.table" 2>&1 &&
      /usr/bin/python3 scripts/windows/table_matches_file.py "$file" "$central/$bench.table" \
        > "$central/$bench.diff" 2>&1
  do
    if ((++waited > 1200)); then cat "$central/$bench.diff" "$central/gather.log"; return 1; fi
    sleep 0.1
  done
}
publish="mqtt://127.0.0.1:$port/lab"
windows_path() { echo "Z:${1//\//\\}"; }

step "ionlog-cli.exe poll --publish: every row in the table"
wine_run "$cli" poll --port DEMO --interval 3 --count 3 --publish "$publish" --bench win-poll \
  "$(windows_path "$run/publish.dbf")" > "$run/publish.out" 2> "$run/publish.err"
table_matches_file win-poll "$run/publish.dbf"

step "store and forward on Windows: broker away, bench killed and started again"
kill "$broker" && wait "$broker" || true
forward=$(windows_path "$run/forward.dbf")
# Starts the Windows bench polling into forward.dbf in the background (bench_pid).
start_bench() {
  timeout -k 10 120 "$wine" "$cli" poll --port DEMO --interval 3 "$@" --publish "$publish" \
    --bench win-forward "$forward" >> "$run/forward.out" 2>> "$run/forward.err" &
  bench_pid=$!
  pids+=("$bench_pid")
}
# Waits until forward.dbf holds the given number of rows.
forward_rows() {
  local waited=0
  until check_rows "$run/forward.dbf" "$1" > /dev/null 2>&1; do
    if ((++waited > 1200)); then echo "forward.dbf did not reach $1 rows"; exit 1; fi
    sleep 0.1
  done
}
# Ends the bench as a crash would: the program under timeout killed outright.
kill_bench() {
  pkill -KILL -P "$bench_pid" || true
  wait "$bench_pid" || true
}
start_bench
forward_rows 2
kill_bench
start_bench
forward_rows 3
start_broker
before=$(/usr/bin/python3 -c 'import sys; from dbfread import DBF; print(len(DBF(sys.argv[1])))' \
  "$run/forward.dbf")
# The rows stored while the broker was away reach the table, the older first.
waited=0
until [ "$(as_postgres "$pg_bin/psql" -h "$central" -U postgres -d postgres -XAtq -c \
  "SELECT count(*) FROM measurements WHERE bench = 'win-forward' AND record <= $before")" = "$before" ]; do
  if ((++waited > 1200)); then echo "the stored rows did not arrive"; cat "$central/gather.log"; exit 1; fi
  sleep 0.1
done
kill_bench
# One more start delivers what the last kill left, and one row of its own.
wine_run "$cli" poll --port DEMO --interval 3 --count 1 --publish "$publish" --bench win-forward \
  "$forward" >> "$run/forward.out" 2>> "$run/forward.err"
table_matches_file win-forward "$run/forward.dbf"
order=$(as_postgres "$pg_bin/psql" -h "$central" -U postgres -d postgres -XAtq -c "
  SELECT count(*) FROM (SELECT gathered_at < lag(gathered_at) OVER (ORDER BY record) AS late
                        FROM measurements WHERE bench = 'win-forward') s WHERE late")
if [ "$order" != 0 ]; then echo "$order rows were gathered before an older row"; exit 1; fi

step "mqtts:// with a CA file from Windows; a wrong CA told as on Linux"
tls="mqtts://127.0.0.1:$tls_port/lab"
wine_run "$cli" poll --port DEMO --interval 3 --count 1 --publish "$tls" \
  --ca-file "$(windows_path "$central/ca.crt")" --bench win-tls "$(windows_path "$run/tls.dbf")" \
  > "$run/tls.out" 2> "$run/tls.err"
table_matches_file win-tls "$run/tls.dbf"
wine_run "$cli" poll --port DEMO --interval 3 --count 1 --publish "$tls" \
  --ca-file "$(windows_path "$central/other.crt")" --bench win-wrong-ca \
  "$(windows_path "$run/wrong-ca.dbf")" > "$run/wrong-ca-windows.out" 2> "$run/wrong-ca-windows.err" || true
timeout -k 10 60 "$native_cli" poll --port "$pty" --interval 3 --count 1 --publish "$tls" \
  --ca-file "$central/other.crt" --bench linux-wrong-ca "$run/wrong-ca-linux.dbf" \
  > "$run/wrong-ca-linux.out" 2> "$run/wrong-ca-linux.err" || true
# What the bench says of the broker's refusal (whether it was reaching or had
# lost the broker depends on when it tried).
refusal() { tr -d '\r' < "$1" | grep -o -m 1 'the TLS handshake failed: [^;]*'; }
linux=$(refusal "$run/wrong-ca-linux.err")
if [ -z "$linux" ] || [ "$linux" != "$(refusal "$run/wrong-ca-windows.err")" ]; then
  echo "a wrong CA: Linux and Windows say"; cat "$run/wrong-ca-linux.err" "$run/wrong-ca-windows.err"
  exit 1
fi

# The installer as a new user meets it: a fresh prefix set to Windows 10 (Qt 6
# needs it), a virtual display for wine's X11 driver, the programs finding
# Qt's DLLs only beside themselves.
step "the installer in a fresh Windows 10 prefix"
timeout 30 "$wineserver" -k 2>/dev/null || true
unset WINEPATH WINEQT_PLUGIN_PATH
export WINEPREFIX=$out/wineprefix-install
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
prefixes+=("$WINEPREFIX")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$run/xvfb.display" \
  > "$run/xvfb.log" 2>&1 &
pids+=($!)
first_line "$run/xvfb.display" "Xvfb"
export DISPLAY=:$(cat "$run/xvfb.display")
"$wineserver" -f -p > "$run/wineserver-install.log" 2>&1 &
pids+=($!)
timeout -k 10 300 "$wine" wineboot -i > "$run/wineboot-install.log" 2>&1
# The user's Documents a folder of the prefix, not wine's link to $HOME.
wine_user=${USER:-$(id -un)}
documents=$WINEPREFIX/drive_c/users/$wine_user/Documents
if [ -L "$documents" ]; then rm "$documents" && mkdir "$documents"; fi
wine_run winecfg /v win10 > "$run/winecfg.log" 2>&1
wine_run "Z:${setup//\//\\}" /S > "$run/setup.log" 2>&1
drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/ionlog
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ionlog'
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ionlog.lnk"
for file in "$installed/ionlog.exe" "$installed/platforms/qwindows.dll" "$installed/uninstall.exe" \
  "$shortcut"; do
  [ -f "$file" ] || { echo "not installed: $file"; exit 1; }
done
wine_run reg query "$key" > "$run/uninstall-key.txt" 2>&1
grep -q 'QuietUninstallString.*uninstall.exe" /S' "$run/uninstall-key.txt"

# Waits until a data file under the folder, one not named in the list (a file
# of the paths found there before), holds two measurements; prints its path.
# Fails after two minutes.
data_file_with_two_rows() {
  local waited=0 file
  until
    file=$(find "$1" -iname '*.dbf' 2>/dev/null | grep -vxF -f "$2" | head -n 1)
    [ -n "$file" ] && check_rows "$file" 2 > /dev/null 2>&1
  do
    if ((++waited > 1200)); then echo "no data file with two rows under $1" >&2; return 1; fi
    sleep 0.1
  done
  echo "$file"
}

# Starts the installed window in the given folder, as Explorer starts it from
# a shortcut; sets shown to its window (one not shown before).
start_window() {
  local before
  before=$(xdotool search --onlyvisible --class ionlog.exe 2>/dev/null || true)
  (cd "$1" && exec timeout -k 10 300 "$wine" 'C:\Program Files\ionlog\ionlog.exe') \
    > "$run/window-$2.log" 2>&1 &
  pids+=($!)
  # xdotool fails when a window it found is gone before it reads it (wine
  # makes and drops windows of its own while the program starts): search again.
  local waited=0
  until shown=$(xdotool search --onlyvisible --class ionlog.exe 2>/dev/null |
    grep -vxF "$before" | head -n 1) && [ -n "$shown" ]; do
    if ((++waited > 600)); then echo "the window did not show"; exit 1; fi
    sleep 0.1
  done
}

# Ends the window as Windows does at log-off (WM_CLOSE), which saves INI.ini;
# a message box at the end (one that says the settings were not written) would
# keep it open until its time-out and fail.
end_window() {
  wine_run taskkill /IM ionlog.exe > "$run/taskkill-$1.log" 2>&1
  wait "${pids[-1]}"
}

# Starts the installed window in a folder (name, folder, the settings file it
# will use, where its data file will be), presses Start and waits for two rows
# in a new data file; then ends the window and checks that DB names the file.
poll_with_window() {
  local name=$1 folder=$2 settings=$3 under=$4 shown
  find "$under" -iname '*.dbf' > "$run/before-$name.txt" 2>/dev/null || true
  start_window "$folder" "$name"
  # Start: the first button of the panel under the menu bar.
  xdotool mousemove --window "$shown" 51 39 click 1
  window_file=$(data_file_with_two_rows "$under" "$run/before-$name.txt")
  check_rows "$window_file" 2
  import -window root "$out/ionlog-wine-$name.png"
  end_window "$name"
  grep -q "^DB=.*$(basename "$window_file")" "$settings"
}

# A folder of the operator's own, a non-ASCII name, whose INI.ini names the
# port (and holds the further sections given).
#   operator_folder NAME PORT [SECTIONS]
operator_folder() {
  local folder=$run/оператор-$1
  mkdir -p "$folder"
  printf '[Main]\r\nComPort=%s\r\n%s' "$2" "${3:-}" > "$folder/INI.ini"
  echo "$folder"
}

step "the installed window polls DEMO"
folder=$(operator_folder DEMO DEMO)
poll_with_window DEMO "$folder" "$folder/INI.ini" "$drive_c"
demo_file=$window_file

# Publishing turned on in INI.ini, the broker's password kept in the prefix's
# Credential Manager by the installed ionlog-cli.exe as a user keeps it once;
# the file that gave it is gone before the window starts, which asks for none.
step "the installed window publishes into the Linux gatherer, the password in the Credential Manager"
login="mqtt://$broker_user@127.0.0.1:$login_port/lab"
printf '%s\n' "$broker_password" > "$run/password.txt"
wine_run 'C:\Program Files\ionlog\ionlog-cli.exe' poll --port DEMO --interval 3 --count 1 \
  --publish "$login" --password-file "$(windows_path "$run/password.txt")" --remember-password \
  --bench win-remember "$(windows_path "$run/remember.dbf")" > "$run/remember.out" 2> "$run/remember.err"
rm "$run/password.txt"
table_matches_file win-remember "$run/remember.dbf"
folder=$(operator_folder publish DEMO \
  $'\r\n[Publish]\r\nEnabled=1\r\nUrl='"$login"$'\r\nBench=win-window\r\n')
poll_with_window publish "$folder" "$folder/INI.ini" "$drive_c"
table_matches_file win-window "$window_file"
if grep -qF "$broker_password" "$folder/INI.ini"; then echo "INI.ini holds the password"; exit 1; fi

# Waits (a minute at most) until the first of two windows (xdotool's ids) is
# above the second, as X stacks them.
above() {
  local top waited=0
  until top=$(xwininfo -root -children | awk -v a="$(printf '0x%x' "$1")" \
    -v b="$(printf '0x%x' "$2")" '$1 == a || $1 == b { print $1; exit }') &&
    [ "$top" = "$(printf '0x%x' "$1")" ]; do
    if ((++waited > 600)); then echo "window $1 is not above window $2"; exit 1; fi
    sleep 0.1
  done
}

# Two windows of two folders; a second start in the first's folder (the same
# INI.ini) brings that window above the other and ends by itself, with status
# 0, instead of opening a window that could not write the data file.
step "a second start while the window runs"
start_window "$(operator_folder first DEMO)" first
first_window=$shown first_pid=${pids[-1]}
start_window "$(operator_folder other DEMO)" other
above "$shown" "$first_window"
(cd "$run/оператор-first" && wine_run 'C:\Program Files\ionlog\ionlog.exe') \
  > "$run/window-second-start.log" 2>&1
kill -0 "$first_pid"
above "$first_window" "$shown"
# taskkill ends both.
end_window other
wait "$first_pid"

step "the installed window polls a meter on COM3"
"$native/tools/ionlog-sim/ionlog-sim" --syn-interval 600 > "$run/meter-com3.out" 2> "$run/meter-com3.err" &
pids+=($!)
first_line "$run/meter-com3.out" "the simulated meter on COM3"
ln -sfn "$(head -n 1 "$run/meter-com3.out")" "$WINEPREFIX/dosdevices/com3"
wine_run reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial0' /t REG_SZ /d COM3 /f \
  > "$run/reg-com3.log" 2>&1
folder=$(operator_folder COM3 COM3)
poll_with_window COM3 "$folder" "$folder/INI.ini" "$drive_c"
com3_file=$window_file

# A normal user may not write Program Files: the folder made immutable (wine
# runs as root here, whom file modes do not stop), the window started in it as
# from Explorer. The INI.ini found there is copied into the user's
# %APPDATA%\ionlog, the settings are kept there, the data file goes into the
# user's Documents, and the next start opens it again.
step "a user who may not write the program's folder"
printf '[Main]\r\nComPort=DEMO\r\n' > "$installed/INI.ini"
chattr +i "$installed"
immutable=$installed
settings=$drive_c/users/$wine_user/AppData/Roaming/ionlog/INI.ini
poll_with_window read-only "$installed" "$settings" "$documents"
start_window "$installed" read-only-again
title=$(xdotool getwindowname "$shown")
end_window read-only-again
case $title in "Чтение данных - "*"$(basename "$window_file")") ;; *) echo "title after restart: $title"; exit 1 ;; esac
chattr -i "$installed"
immutable=

step "the uninstaller"
wine_run "C:\\Program Files\\ionlog\\uninstall.exe" /S > "$run/uninstall.log" 2>&1
# It runs on from a copy of itself; removing its key is its last step.
waited=0
while wine_run reg query "$key" > /dev/null 2>&1; do
  if ((++waited > 60)); then echo "the uninstaller did not finish"; exit 1; fi
  sleep 0.5
done
if [ -e "$shortcut" ] || find "$installed" -iname '*.exe' -o -iname '*.dll' | grep -q .; then
  echo "left behind:"; find "$installed" "$shortcut" 2>/dev/null; exit 1
fi
check_rows "$demo_file" 2
check_rows "$com3_file" 2
check_rows "$window_file" 2

step "Windows: all passed"
