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
  corpus=$name
  [ "$name" = importlib ] && corpus=import # the same inputs, read by the library
  [ -d "fuzz/corpus/$corpus" ] && cp -r "fuzz/corpus/$corpus/." "$work/"
  # The importlib target runs the library of others in a child process with
  # a time limit (2 s) far inside libFuzzer's -timeout: a hang or crash of
  # the library is a failed import the target reports and survives, while a
  # fault in our own handling of what comes back still fails the run.
  mode="-max_total_time=${NQ_FUZZ_SECONDS:-5}"
  [ "$name" = importlib ] && mode="$mode -timeout=60"
  # The UI targets reach thousands of features an input: libFuzzer's
  # entropic schedule, which walks them for every input, took over half of
  # their time; without it a short run tries twice the inputs and covers more.
  case "$name" in ui*) mode="$mode -entropic=0" ;; esac
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  echo "fuzz $name: $mode"
  # Whatever a run leaves (crash-*, timeout-* files) goes to its own folder,
  # not the working directory. The shell's `times` gives the processor time
  # the run took (the library's child processes included): the rate is
  # inputs per processor-second, whatever the load of the machine.
  cpu=$({
    "$f" $mode -print_final_stats=1 -artifact_prefix="$work/" $dict "$work" >"$work.log" 2>&1
    echo $? >"$work.status"
    times
  } | tail -1 | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } print s }')
  [ "$(cat "$work.status")" = 0 ] || {
    tail -40 "$work.log"; echo "fuzz $name FAILED (inputs that fail: $work)"; exit 1; }
  runs=$(awk '/stat::number_of_executed_(runs|units):/ { print $2 }' "$work.log")
  awk -v n="$name" -v r="${runs:-0}" -v c="$cpu" \
    'BEGIN { printf "fuzz %s: %d inputs in %.1f processor-s, %.0f inputs per processor-second\n", n, r, c, (c > 0 ? r / c : 0) }'
  rm -rf "$work" "$work.log" "$work.status"
done
echo "fuzz targets: all survived"
