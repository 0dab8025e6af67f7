#!/usr/bin/env bash
# The main job: builds launcher.exe and lets the stand-in backend take it on a
# short tour of commands under Wine, printing the whole conversation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/win" -j "$(nproc)" --target launcher backend standin_runtime
. "$root/scripts/wine-env.sh"
trap wine_env_down EXIT
wine_env_up "$build"

# The launcher runs with its main window on the stand-in WebView2 runtime (Wine
# has no real one): a copy of launcher.exe with the stand-in loader beside it,
# found the way the real "WebView2Loader.dll" would be.
tour="$build/tour"
mkdir -p "$tour"
cp "$build/win/launcher.exe" "$build/win/standin/loader/WebView2Loader.dll" "$tour/"
export MIRELO_PIPE_TOKEN=tour-token
export MIRELO_LAUNCHER_DEBUG=1
# "{pipe}" stands for the path of the pipe that the backend serves.
wine "$build/win/backend.exe" --standin-reports --script "$(winepath -w "$root/scripts/tour.txt")" -- \
  "$(winepath -w "$tour/launcher.exe")" "$(winepath -w "$root/scripts/tour.html")" '{pipe}' 'Mirelo tour' 800x600
