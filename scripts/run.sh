#!/usr/bin/env bash
# The main job: builds launcher.exe and lets the stand-in backend take it on a
# short tour of commands under Wine, printing the whole conversation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/win" -j "$(nproc)" --target launcher backend
. "$root/scripts/wine-env.sh"
trap wine_env_down EXIT
wine_env_up "$build"

export MIRELO_NO_MAIN_WINDOW=1
export MIRELO_PIPE_TOKEN=tour-token
# "{pipe}" stands for the path of the pipe that the backend serves.
wine "$build/win/backend.exe" --script "$(winepath -w "$root/scripts/tour.txt")" -- \
  "$(winepath -w "$build/win/launcher.exe")" "$(winepath -w "$root/scripts/tour.html")" '{pipe}' 'Mirelo tour'
