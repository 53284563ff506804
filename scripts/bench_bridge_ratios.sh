#!/usr/bin/env bash
# Runs the bridge round-trip benchmark N times (default 5) under Xvfb and prints, for each
# bridge case, the median over the runs of its ratios to the engine baseline (p50 and calls
# per second; above 1 is slower), of its per-call counts and of the host's own time per
# call, the bridge's and the baseline's. Each run already alternates
# bridge and baseline in blocks; the median of several runs steadies a shared machine.
set -euo pipefail
runs=${1:-5}
build=${BUILD_DIR:-build/linux}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for i in $(seq 1 "$runs"); do
  xvfb-run -a -s "-screen 0 1920x1080x24" "$build/benchmarks/bench_bridge_roundtrip" \
    --benchmark_format=json --benchmark_out="$out/run$i.json" --benchmark_out_format=json >/dev/null 2>&1
done
python3 - "$out" "$runs" <<'PY'
import glob, json, statistics, sys
rows, base = {}, {}
for path in sorted(glob.glob(sys.argv[1] + "/run*.json")):
    for b in json.load(open(path))["benchmarks"]:
        name = b["name"].split("/iterations")[0]
        if "/vs:" in name:
            rows.setdefault(name, []).append(b)
        else:
            base.setdefault(name, []).append(b)
print(f"median of {sys.argv[2]} runs")
print(f"{'case':58} {'p50 ratio':>9} {'calls/s ratio':>13} {'p50 us':>9} {'req/call':>8} {'preflight':>9} "
      f"{'host us':>8} {'base host us':>12}")
for name, bs in rows.items():
    m = lambda key, bs=bs: statistics.median(b.get(key, 0) for b in bs)
    baseline = base.get(name.split("/vs:")[1], [{}])
    print(f"{name:58} {m('p50_ratio'):9.3f} {m('calls_per_s_ratio'):13.3f} {m('p50_us'):9.0f} "
          f"{m('requests_per_call') + m('posted_per_call'):8.2f} {m('preflights_per_call'):9.2f} "
          f"{m('host_us'):8.1f} {statistics.median(b.get('host_us', 0) for b in baseline):12.1f}")
PY
