#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, in a prefix of the build tree's own.
set -e
: "${WINEPREFIX:=${HARBOR_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine64 "$@"
