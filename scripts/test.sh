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

echo "== Sanitized build (clang: ASan, UBSan, LeakSanitizer): unit tests and a short run of each fuzz target"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

echo "== Windows build (mingw-w64)"
cmake --preset windows
cmake --build --preset windows
echo "== Windows tests (Wine)"
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 package keeps its loader there
export HARBOR_WINEPREFIX="$root/build/windows/wineprefix"
export WINEPREFIX="$HARBOR_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One persistent server for all the tests' Wine processes.
wineserver -p >/dev/null 2>&1 || true
status=0
# On the tests' display, create the prefix (a prefix made without a display cannot create
# windows later) and start its services and desktop first, detached: started by a test,
# they would inherit its output pipe and keep CTest waiting until the time-out.
# Wine itself sometimes loses a client (a "recvmsg: Connection reset by peer" from a fresh
# prefix's server): the cases that failed run once more, and only a second failure counts.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh -c 'wine64 wineboot --init </dev/null >/dev/null 2>&1
         ctest --preset windows || { echo "== Windows tests that failed, once more"; ctest --preset windows --rerun-failed; }' || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
