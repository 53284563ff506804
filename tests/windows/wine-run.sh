#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, in a prefix of the build tree's own.
set -e
# Debian's wine64 package keeps its loader out of PATH.
command -v wine64 >/dev/null || PATH="/usr/lib/wine:$PATH"
: "${WINEPREFIX:=${HARBOR_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine64 "$@"
