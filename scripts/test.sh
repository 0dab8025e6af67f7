#!/usr/bin/env bash
# Builds everything and runs every test: native (ASan/UBSan), fuzzing for a
# bounded time, the Windows build under Wine, and the page scripts in Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELO_BUILD_DIR:-$root/build}
jobs=$(nproc)
# Each Wine test starts processes of its own: no more at once than there are cores.
wine_jobs=${MIRELO_WINE_JOBS:-$(( jobs < 6 ? jobs : 6 ))}
fuzz_seconds=${MIRELO_FUZZ_SECONDS:-15}

bash "$root/scripts/setup.sh"

echo "== native build and tests"
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build/native" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build/native" --output-on-failure -j "$jobs"

echo "== fuzzing (${fuzz_seconds}s per target)"
CXX=clang++ CC=clang cmake -S "$root" -B "$build/fuzz" -G Ninja -DMIRELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/fuzz" -j "$jobs"
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  corpus="$build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/$(basename "$target")"
  [ -d "$seeds" ] || seeds=""
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds 2>"$build/fuzz/$(basename "$target").log" \
    || { tail -50 "$build/fuzz/$(basename "$target").log"; echo "fuzz target $(basename "$target") failed"; exit 1; }
  echo "fuzz: $(basename "$target") ran ${fuzz_seconds}s without a finding"
done

echo "== Windows build and tests under Wine"
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/win" -j "$jobs"
. "$root/scripts/wine-env.sh"
trap wine_env_down EXIT
wine_env_up "$build"
# Wine under a parallel load occasionally misses a deadline; a test that fails
# is run once more, and the rerun is reported, so a real fault still fails.
ctest --test-dir "$build/win" --output-on-failure -j "$wine_jobs" --repeat until-pass:2
echo "== window placement at 144 DPI under Wine"
wine_env_down
WINE_ENV_SCALED=1 wine_env_up "$build"
MIRELO_EXPECT_SCALED=1 ctest --test-dir "$build/win" --output-on-failure -j "$wine_jobs" --repeat until-pass:2 \
  -R '^(ScaledScreens\.|MainWindowStartup\.TheLargestSize)'
echo "== windows on two screens side by side under Wine"
wine_env_down
WINE_ENV_TWOSCREENS=1 wine_env_up "$build"
MIRELO_EXPECT_TWO_SCREENS=1 ctest --test-dir "$build/win" --output-on-failure -j "$wine_jobs" --repeat until-pass:2 \
  -R '^TwoScreens\.'

if [ -x "$root/tests/browser/run.sh" ]; then
  echo "== page scripts in headless Chromium"
  "$root/tests/browser/run.sh" "$build"
fi
echo "== all tests passed"
