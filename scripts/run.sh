#!/usr/bin/env bash
# The main job: builds launcher.exe and lets the stand-in backend take it on a
# short tour of commands under Wine, printing the whole conversation, with
# the page in headless chromium; a screenshot of the page ends up in the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/win" -j "$(nproc)" --target launcher backend standin_runtime
. "$root/scripts/wine-env.sh"
. "$root/testsupport/cdp/relay.sh"
trap 'relay_down; wine_env_down' EXIT
wine_env_up "$build"

# The launcher runs with its main window on the stand-in WebView2 runtime (Wine
# has no real one): a copy of launcher.exe with the stand-in loader beside it,
# found the way the real "WebView2Loader.dll" would be.
tour="$build/tour"
mkdir -p "$tour"
cp "$build/win/launcher.exe" "$build/win/standin/loader/WebView2Loader.dll" "$tour/"
export MIRELO_PIPE_TOKEN=tour-token
export MIRELO_LAUNCHER_DEBUG=1
# The page runs in a real browser: headless chromium behind the stand-in
# runtime, driven through the DevTools relay (testsupport/cdp/).
relay_up "$tour"
shot="$tour/page.png"
rm -f "$shot"
export MIRELO_TOUR_SHOT="$(winepath -w "$shot")"
# "{pipe}" stands for the path of the pipe that the backend serves.
wine "$build/win/backend.exe" --standin-reports --answer-call '{"greeting":"hello from the backend"}' \
  --script "$(winepath -w "$root/scripts/tour.txt")" -- \
  "$(winepath -w "$tour/launcher.exe")" "$(winepath -w "$root/scripts/tour.html")" '{pipe}' 'Mirelo tour' 800x600
if [ -s "$shot" ]; then echo "run: the page as the browser rendered it: $shot"; fi
