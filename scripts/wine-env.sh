# Sourced by the run and test scripts: a private Wine prefix inside the build
# tree, an Xvfb display when there is none, and a persistent wineserver.
# wine_env_up starts what is missing; wine_env_down stops only what it started.
# With WINE_ENV_SCALED=1 the prefix is another one, running at 144 DPI (150 %).
# With WINE_ENV_TWOSCREENS=1 the prefix is another one again, on a display of
# its own with two screens side by side: 1600x1000 at the origin (primary) and
# 1280x1024 to its right. Xvfb cannot show that (it stacks Xinerama heads at
# the origin), so this display is Xorg's dummy driver with two RandR outputs,
# which Wine lists as two monitors.

wine_env_two_screens_config() {
  cat <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1600x1000" 133.25 1600 1704 1872 2144 1000 1003 1009 1038 -hsync +vsync
  Option "PreferredMode" "1600x1000"
  Option "Position" "0 0"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Option "PreferredMode" "1280x1024"
  Option "Position" "1600 0"
  # The dummy driver reports only its first output as connected.
  Option "Enable" "true"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2880 1024
  EndSubSection
EndSection
CONF
}

wine_env_up() {
  local build=$1
  local scaled=${WINE_ENV_SCALED:-} two=${WINE_ENV_TWOSCREENS:-}
  export WINEPREFIX="$build/wineprefix${scaled:+-scaled}${two:+-twoscreens}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # Wine writes outside the prefix (trash, menus, desktop links): keep it in the tree.
  export HOME="$build/winehome"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

  WINE_ENV_XVFB_PID=""
  WINE_ENV_DISPLAY_BEFORE=${DISPLAY:-}
  # The two screens need their own display, whatever display there is.
  if [ -z "${DISPLAY:-}" ] || [ -n "$two" ]; then
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    if [ -n "$two" ]; then
      mkdir -p "$build/twoscreens-xorg.d"
      wine_env_two_screens_config >"$build/twoscreens-xorg.conf"
      /usr/lib/xorg/Xorg ":$n" -config "$build/twoscreens-xorg.conf" -configdir "$build/twoscreens-xorg.d" \
        -logfile "$build/twoscreens-xorg.log" -noreset -nolisten tcp -novtswitch -sharevts >/dev/null 2>&1 &
    else
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    fi
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "wine-env: the display :$n did not start${two:+ (see $build/twoscreens-xorg.log)}" >&2
      return 1
    fi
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
    # It named the display just ended: back to the one before, if any.
    if [ -n "${WINE_ENV_DISPLAY_BEFORE:-}" ]; then export DISPLAY=$WINE_ENV_DISPLAY_BEFORE; else unset DISPLAY; fi
  fi
  WINE_ENV_STARTED=""
}
