#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures with ratios against
# a baseline measured in the same run. Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build/bench-native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELO_SANITIZE=OFF >/dev/null
cmake --build "$build/bench-native" -j "$(nproc)"
for b in "$build"/bench-native/*_bench; do [ -x "$b" ] && { echo "== $(basename "$b")"; "$b"; }; done

cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/win" -j "$(nproc)"
. "$root/scripts/wine-env.sh"
trap wine_env_down EXIT
wine_env_up "$build"
# browser_page_bench_win starts its own DevTools relay and headless chromium.
for b in "$build"/win/*_bench_win.exe; do [ -f "$b" ] && { echo "== $(basename "$b" .exe)"; wine "$b"; }; done
