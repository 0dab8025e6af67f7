# Sourced by scripts/run.sh and scripts/bench.sh: the DevTools relay with
# headless chromium behind it, for the browser-backed stand-in runtime.
# relay_up <folder> starts it, waits for its port and exports
# MIRELO_STANDIN_CDP_PORT; relay_down stops it by its process id (the relay
# ends its browser's whole process tree) and waits until it is gone.

relay_up() {
  local folder=$1 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$folder"
  RELAY_PORT_FILE="$folder/cdp-port"
  rm -f "$RELAY_PORT_FILE"
  /usr/bin/python3 "$here/relay.py" --port-file "$RELAY_PORT_FILE" &
  RELAY_PID=$!
  for _ in $(seq 600); do
    [ -s "$RELAY_PORT_FILE" ] && break
    kill -0 "$RELAY_PID" 2>/dev/null || { echo "relay: it ended before serving a port" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$RELAY_PORT_FILE" ] || { echo "relay: no port after 60 s" >&2; relay_down; return 1; }
  MIRELO_STANDIN_CDP_PORT=$(cut -d' ' -f1 "$RELAY_PORT_FILE")
  export MIRELO_STANDIN_CDP_PORT
}

relay_down() {
  [ -n "${RELAY_PID:-}" ] || return 0
  kill "$RELAY_PID" 2>/dev/null || true
  wait "$RELAY_PID" 2>/dev/null || true
  RELAY_PID=""
  unset MIRELO_STANDIN_CDP_PORT
}
