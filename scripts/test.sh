#!/usr/bin/env bash
# Sets up this machine, builds both backends and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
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
exec scripts/test-windows.sh
