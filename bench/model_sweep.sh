#!/bin/sh
# Every model file of the import library's test set (assimp-testmodels),
# loaded by the viewer as a user starts it: one line a file, then a table
# by format of what shows (shown, cut, small, blank, refused) and how many
# shown models both paths draw alike. It takes some minutes (a file the
# importer hangs on costs its time limit).
#   bench/model_sweep.sh [BUILD] [MODELS]
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
exec sh "$here/tests/sweep/model_sweep.sh" "$build/vantor-hw1" "$here/data" "${2:-/usr/share/assimp/models}" --all
