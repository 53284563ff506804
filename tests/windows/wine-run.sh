#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, in a prefix of the build tree's own.
set -e
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 package keeps its loader there
: "${WINEPREFIX:=${HARBOR_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine64 "$@"
