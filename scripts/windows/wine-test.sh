#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows test program under wine for ctest. Now and then wine fails to
# start a program at all: a failure at once and not a line of output (not even
# GoogleTest's first). Only then is the program started a second time; a
# program that ran and failed fails.
#   wine-test.sh PROGRAM.exe [ARGUMENTS...]
set -u
wine=/usr/lib/wine/wine64
out=$(mktemp)
trap 'cat "$out"; rm -f "$out"' EXIT
for attempt in 1 2; do
  "$wine" "$@" > "$out" 2>&1
  status=$?
  if ((status == 0)) || [ -s "$out" ]; then break; fi
  echo "wine started nothing (exit status $status, attempt $attempt)" >&2
done
exit "$status"
