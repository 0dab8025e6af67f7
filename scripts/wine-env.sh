# Sourced by the run and test scripts: a private Wine prefix inside the build
# tree, an Xvfb display when there is none, and a persistent wineserver.
# wine_env_up starts what is missing; wine_env_down stops only what it started.
# With WINE_ENV_SCALED=1 the prefix is another one, running at 144 DPI (150 %).

wine_env_up() {
  local build=$1
  local scaled=${WINE_ENV_SCALED:-}
  export WINEPREFIX="$build/wineprefix${scaled:+-scaled}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # Wine writes outside the prefix (trash, menus, desktop links): keep it in the tree.
  export HOME="$build/winehome"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

  WINE_ENV_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ]; then
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: creating the Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Without a window manager, hiding a visible window stalls unless Wine manages none.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # Report Windows 10 (10.0.18362), the launcher's target, instead of Windows 7.
    wine winecfg /v win10 >/dev/null 2>&1 || true
    # A crashing test program ends at once instead of waiting in winedbg with
    # the test's output pipes held open.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    # Wine has one DPI for every screen, read by each new process.
    [ -z "$scaled" ] || wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p 2>/dev/null || true  # exits 2 when a server already runs for the prefix
  # Start Wine's own background processes now, with nothing inherited: started
  # later by a test whose output is piped, they would hold that pipe open.
  wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
  WINE_ENV_STARTED=1
}

wine_env_down() {
  [ -n "${WINE_ENV_STARTED:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    unset DISPLAY  # it named the display just ended; there was none before
  fi
  WINE_ENV_STARTED=""
}
