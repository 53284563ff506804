#!/usr/bin/env bash
# Runs the client on the demo web application (examples/demo), served locally, since the
# production origin is not reachable from here. Installs what it needs, builds the demo
# client (the real client with its front-end location at the local address), serves the
# demo and opens it. Without a display it runs on a virtual one and saves a screenshot.
#   scripts/run.sh [seconds]   (seconds: how long to keep it open without a display, 8)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
hold="${1:-8}"
port=8765

scripts/install-deps.sh
cmake --preset linux -DQUORVANE_DEMO_ORIGIN="http://127.0.0.1:${port}/" >/dev/null
cmake --build --preset linux --target quorvane-demo

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

python3 -m http.server "$port" --bind 127.0.0.1 --directory examples/demo >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  python3 - "$port" 2>/dev/null <<'PY' && break || sleep 0.1
import socket, sys
socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
PY
done

# The engine's sandbox cannot start as root (containers); only then is it switched off.
[ "$(id -u)" -ne 0 ] || export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
client="$root/build/linux/examples/demo/quorvane-demo"

if [ -n "${DISPLAY:-}" ]; then
  "$client"
  exit $?
fi

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done
# A runtime directory of its own, so a client running on the real desktop is not found.
export XDG_RUNTIME_DIR="$(mktemp -d)"
"$client" &
client_pid=$!
pids=("$client_pid" "${pids[@]}")
sleep "$hold"
shot="$root/build/linux/demo-screenshot.png"
import -window root "$shot"
echo "screenshot: $shot"
