#!/usr/bin/env bash
# Sets up this machine, builds both backends and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

echo "== Linux build (GTK 3 + WebKitGTK 4.1)"
cmake --preset linux
cmake --build --preset linux
echo "== Linux tests"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset linux

echo "== Windows build (mingw-w64)"
cmake --preset windows
cmake --build --preset windows
echo "== Windows tests (Wine)"
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 package keeps its loader there
export HARBOR_WINEPREFIX="$root/build/windows/wineprefix"
export WINEPREFIX="$HARBOR_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Create the prefix once, before tests share it.
[ -d "$WINEPREFIX" ] || wine64 wineboot --init >/dev/null 2>&1 || true
# One persistent server for all the tests' Wine processes.
wineserver -p >/dev/null 2>&1 || true
status=0
# The prefix's services (desktop window among them) start with the first Wine program, on
# the tests' display: started by the first test they would keep its output pipe open and
# CTest would wait for them until that test's time-out.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash -c 'wine64 cmd /c exit >/dev/null 2>&1 || true; exec ctest --preset windows' || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
