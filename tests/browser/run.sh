#!/usr/bin/env bash
# Runs the page scripts (client shim, bind library, secondary-window prelude,
# drop script) in headless Chromium against a fake bridge and fails on any
# failed case.
# Usage: tests/browser/run.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh <build-dir>}
mkdir -p "$build"
build=$(cd "$build" && pwd)
chromium=${MIRELO_CHROMIUM:-/usr/bin/chromium}

# Every case file must report in; a file that fails to load would otherwise
# just contribute no cases.
case_files=(prelude bind_library client_shim drop_script)

work="$build/browser-tests"
rm -rf "$work"
mkdir -p "$work"

python3 "$here/server.py" "$root" "$work/port" 2>"$work/server.log" &
server_pid=$!
cleanup() { kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; echo "browser: test server did not start"; exit 1; }
  sleep 0.05
done
[ -s "$work/port" ] || { echo "browser: test server did not report its port"; exit 1; }
port=$(cat "$work/port")

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile"
       "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"
       --virtual-time-budget=900000 --dump-dom)
if [ "$(id -u)" -eq 0 ]; then
  flags+=(--no-sandbox)
fi

status=0
timeout 180 "$chromium" "${flags[@]}" "http://127.0.0.1:$port/tests/browser/harness.html" \
  >"$work/dom.html" 2>"$work/chromium.log" || status=$?
if [ "$status" -ne 0 ]; then
  tail -20 "$work/chromium.log"
  echo "browser: chromium exited with status $status"
  exit 1
fi

python3 "$here/read_results.py" "$work/dom.html" "${case_files[@]}"
