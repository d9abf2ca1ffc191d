#!/bin/sh
# Run by tst_monitor inside a new user and network namespace (the lab): the
# monitor listens on 10.77.0.1; a second namespace (the front desk, 10.77.0.2)
# joined by a virtual link runs Chromium against it, once with the address
# the monitor printed and once without its token.
# Environment: MONITOR, CHROMIUM, OUT (holds server/ and paper.json; gets the results).
set -eu
export PATH="$PATH:/usr/sbin:/sbin"
ip link set lo up
ip link add lab type veth peer name desk
unshare -n sleep 300 &
desk=$!
trap 'kill $desk ${monitor:-} 2>/dev/null || true' EXIT
while [ "$(readlink /proc/$desk/ns/net)" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.05; done
ip link set desk netns "$desk"
ip addr add 10.77.0.1/24 dev lab
ip link set lab up
nsenter -t "$desk" -n sh -c 'ip link set lo up; ip addr add 10.77.0.2/24 dev desk; ip link set desk up'
"$MONITOR" "$OUT/server" "$OUT/paper.json" --listen 10.77.0.1:8470 --state "$OUT/state"   >"$OUT/monitor.out" 2>"$OUT/monitor.err" &
monitor=$!
for i in $(seq 100); do grep -q token= "$OUT/monitor.out" && break; sleep 0.1; done
url=$(sed -n 's/^lumora-monitor: //p' "$OUT/monitor.out")
desk_browser() {
  nsenter -t "$desk" -n "$CHROMIUM" --headless --no-sandbox --disable-gpu --no-first-run     --disable-background-networking --disable-component-update --disable-sync     --user-data-dir="$OUT/profile-$1" --timeout=6000 --dump-dom "$2"     >"$OUT/$1.html" 2>>"$OUT/chromium.log"
}
# The dump is taken after a fixed time; on a busy machine the first stream
# event may come later, so a page without its rows is taken again.
for i in 1 2 3 4 5; do
  desk_browser with-token "$url"
  grep -q 'class="in' "$OUT/with-token.html" && break
done
desk_browser without-token "http://10.77.0.1:8470/"
"$MONITOR" --url --state "$OUT/state" >"$OUT/url"
