#!/usr/bin/env bash
# The Windows tests under Wine, in the build tree's own prefix: brings the prefix up and lets
# it settle, then runs CTest. scripts/test.sh calls it after the Windows build.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 package keeps its loader there
export HARBOR_WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEPREFIX="$HARBOR_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The Wine processes of this prefix (Wine's programs whose environment names it), one pid a line.
prefix_processes() {
  local dir exe
  for dir in /proc/[0-9]*; do
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    [[ $exe == /usr/lib/wine/* ]] || continue
    if tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "${dir#/proc/}"; fi
  done
}

# Waits until the prefix's processes have stayed the same for 2 s; fails after 60 s.
wait_until_quiet() {
  local last="" now same=0 tries=0
  while ((same < 4)); do
    if ((++tries > 120)); then
      echo "Wine's processes did not settle: $(prefix_processes | tr '\n' ' ')" >&2
      return 1
    fi
    sleep 0.5
    now=$(prefix_processes)
    if [[ $now == "$last" ]]; then ((++same)); else same=0; last=$now; fi
  done
}

bring_up_and_test() {
  # The prefix is made on the tests' display: one made without a display cannot create
  # windows later.
  wine64 wineboot --init </dev/null >/dev/null 2>&1
  # wineboot returns while the prefix's first start goes on: services.exe starts plugplay,
  # winedevice and a second round of services seconds later. The server Wine started for it
  # (Debian's wrapper gives it -p0) ends once all of that has ended and the registry is saved.
  timeout 120 wineserver -w
  # Only now can a persistent server start (before the prefix exists it cannot change into it
  # and gives up), so the tests' processes share one server and the services it runs. Without
  # it each test started a server of its own, the first process of which boots the prefix's
  # services again: they held the test's output pipe, and a server shutting down as the next
  # test connected dropped that client ("recvmsg: Connection reset by peer").
  wineserver -p >/dev/null 2>&1
  # Wine's desktop (explorer.exe /desktop) lives while any process uses it, and a Wine process
  # starts with its parent's output. Started by a window test, it kept that test's pipe open
  # (a second each case; until the time-out while another test used the desktop). A cmd.exe
  # reading a FIFO that never ends holds the desktop, started from here, open for the run.
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec 9<>"$fifo"
  rm "$fifo"
  wine64 cmd <&9 >/dev/null 2>&1 9<&- &
  exec 9<&-
  # This server's services and its desktop, started here with no pipe of CTest's.
  wine64 wineboot </dev/null >/dev/null 2>&1
  wait_until_quiet
  # Still, in one of five fresh-prefix runs one case ended at once (0.01 s, no output) and
  # passed when run again: the cases that failed run once more, and only a second failure counts.
  ctest --preset windows || { echo "== Windows tests that failed, once more"; ctest --preset windows --rerun-failed; }
}

if [[ ${1:-} == --on-display ]]; then
  bring_up_and_test
  exit
fi
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" "$self" --on-display || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
