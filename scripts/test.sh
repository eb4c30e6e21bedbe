#!/bin/sh
# Builds the engine, the viewer, the tools and the tests, runs every test
# (window tests on a private Xvfb), then runs each fuzz target briefly.
#   NQ_SANITIZE=1 scripts/test.sh   runs the tests under ASan and UBSan
#   NQ_FUZZ_SECONDS=N               seconds for each fuzz target (default 5)
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/deps.sh --test
. scripts/xvfb.sh
JOBS=$(nproc)

BUILD=build
FLAGS=""
if [ "${NQ_SANITIZE:-0}" = 1 ]; then
  BUILD=build-asan
  FLAGS="-DNQ_SANITIZE=ON"
fi
# A new build folder gets Ninja, as scripts/run.sh makes it; an existing one
# keeps its generator.
[ -f "$BUILD/CMakeCache.txt" ] || FLAGS="$FLAGS -G Ninja"
cmake -S . -B "$BUILD" -DNQ_TESTS=ON -DNQ_BENCH=ON $FLAGS >/dev/null
cmake --build "$BUILD" -j "$JOBS"

nq_start_xvfb
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export NQ_NO_MSGBOX=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export NQ_SOURCE_DIR="$ROOT"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS")

# Fuzz targets: a clang build with libFuzzer, each run for a few seconds
# over the seed corpus in fuzz/corpus/<name> and with the dictionary
# fuzz/<name>.dict when there is one.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DNQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$JOBS"
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f" | sed 's/^fuzz_//')
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  # The import target runs the library of others in a child process with a
  # time limit (2 s) far inside libFuzzer's -timeout: a hang or crash of the
  # library is a failed import the target reports and survives, while a fault
  # in our own handling of what comes back still fails the run.
  mode="-max_total_time=${NQ_FUZZ_SECONDS:-5}"
  [ "$name" = import ] && mode="$mode -timeout=60"
  # The UI targets reach thousands of features an input: libFuzzer's
  # entropic schedule, which walks them for every input, took over half of
  # their time; without it a short run tries twice the inputs and covers more.
  case "$name" in ui*) mode="$mode -entropic=0" ;; esac
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  echo "fuzz $name: $mode"
  "$f" $mode -print_final_stats=0 $dict "$work" >"$work.log" 2>&1 || {
    tail -40 "$work.log"; echo "fuzz $name FAILED"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz targets: all survived"
