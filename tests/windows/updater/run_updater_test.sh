#!/usr/bin/env bash
# Makes the real peers of the Windows install test on the Linux side (minisign key and
# signatures, NSIS and MSI installers, a zip), serves them over loopback HTTP(S) with
# update_server.py, starts its forward proxy, and runs the test program under Wine.
set -euo pipefail
exe=$1 peers=$2 sources=$3 work=$4
# The Wine prefix of the build tree, as wine-run.sh would pick it from here.
export WINEPREFIX="${WINEPREFIX:-${HARBOR_WINEPREFIX:-$PWD/wineprefix}}"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
minisign -G -W -f -p key.pub -s key.sec >/dev/null
# The installers run under Wine: their record path is a Windows path.
winwork="Z:$(printf '%s' "$work" | sed 's#/#\\#g')"
makensis -V1 -DOUT="$work/nsis.exe" "-DRECORD=$winwork\\record-nsis.txt" "$sources/record.nsi"
makensis -V1 -DOUT="$work/setup.exe" "-DRECORD=$winwork\\record-zip.txt" "$sources/record.nsi"
echo payload > payload.txt
wixl -a x64 -o msi.msi "$sources/record.wxs"
python3 -c "import zipfile
with zipfile.ZipFile('zip.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('readme.txt', 'read me')
    z.write('setup.exe', 'setup.exe')"
for p in nsis.exe msi.msi zip.zip; do
  minisign -S -s key.sec -m "$p" -t "$(printf 'timestamp:1\tversion:0.2.0')" >/dev/null
done
echo '{}' > routes.json
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout tls.key -out tls.crt 2>/dev/null
coproc server { exec python3 "$peers/update_server.py" --routes routes.json --log requests.jsonl; }
read -r port <&"${server[0]}"
coproc tls { exec python3 "$peers/update_server.py" --routes routes.json --log tls.jsonl --cert tls.crt --key tls.key; }
read -r tls_port <&"${tls[0]}"
coproc proxy { exec python3 "$peers/update_server.py" --proxy --log proxy.jsonl; }
read -r proxy_port <&"${proxy[0]}"
export HARBOR_UPDATE_PROXY="127.0.0.1:$proxy_port"
base="http://127.0.0.1:$port"
export HARBOR_UPDATE_TLS_BASE="https://127.0.0.1:$tls_port"
python3 - "$base" <<'PY'
import base64, json, sys
base = sys.argv[1]
routes = {}
for kind, file in (("nsis", "nsis.exe"), ("msi", "msi.msi"), ("zip", "zip.zip")):
    sig = base64.b64encode(open(file + ".minisig", "rb").read()).decode()
    routes["/" + kind + ".json"] = {"body": json.dumps({"version": "0.2.0", "url": base + "/" + file, "signature": sig})}
    routes["/" + file] = {"body_file": file}
# For the time-outs: an answer that stalls before its body, and a body that trickles in.
routes["/stall.exe"] = {"body_file": "nsis.exe", "stall": 5}
routes["/trickle.exe"] = {"body_file": "nsis.exe", "chunks": 40}
# For the redirect limit: /hops{n}/0 redirects n times before the manifest.
for n in (10, 11):
    for i in range(n):
        routes["/hops%d/%d" % (n, i)] = {"redirect": "/hops%d/%d" % (n, i + 1)}
    routes["/hops%d/%d" % (n, n)] = routes["/nsis.json"]
json.dump(routes, open("routes.json", "w"))
PY
export HARBOR_UPDATE_BASE="$base"
export HARBOR_UPDATE_PUBKEY="$(base64 -w0 key.pub)"
export HARBOR_UPDATE_WORK="Z:$work"
status=0
"$(dirname "$0")/../wine-run.sh" "$exe" || status=$?
eval "exec ${server[1]}>&- ${tls[1]}>&- ${proxy[1]}>&-"
wait 2>/dev/null || true
exit $status
