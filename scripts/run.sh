#!/bin/sh
# Builds and starts the viewer in the folder it was called from, so that a
# model named on the command line is found where the user typed it (the
# viewer takes its own files from the source tree's data/). Arguments are
# passed to the viewer. With no display it draws a few frames offscreen
# instead and saves a screenshot.
set -e
HERE=$(pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/deps.sh
# Configure once (Ninja: its no-op build is quick); after that the build
# itself notices a changed CMakeLists.txt.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja >/dev/null
# Quiet when there is nothing to do: progress lines only for real work.
buildstatus=$(mktemp)
{ cmake --build build -j "$(nproc)" --target vantor-hw1 2>&1; echo $? >"$buildstatus"; } |
  grep --line-buffered -v -e 'Built target' -e 'Consolidate compiler generated' \
    -e 'Re-checking globbed directories' -e 'no work to do' || true
built=$(cat "$buildstatus"); rm -f "$buildstatus"
[ "$built" = 0 ] || exit "$built"
cd "$HERE"
VIEWER="$ROOT/build/vantor-hw1"
# No sound card (a server, a container): play silently instead of letting
# the sound libraries complain on every start.
if [ ! -d /dev/snd ] && [ -z "$SDL_AUDIODRIVER" ]; then
  export SDL_AUDIODRIVER=dummy
fi
if [ -n "$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$VIEWER" "$@"
fi
SHOT="$ROOT/build/screenshot.png"
echo "No display: drawing 120 frames offscreen."
rm -f "$SHOT"
status=0
"$VIEWER" --headless --frames 120 --screenshot "$SHOT" "$@" || status=$?
if [ -f "$SHOT" ]; then
  echo "Screenshot of the last frame: $SHOT"
  exit $status
fi
# No picture (no offscreen OpenGL on this machine): a virtual X server instead.
if ! command -v Xvfb >/dev/null; then
  echo "No offscreen OpenGL here; install the package xvfb to draw under a virtual X server." >&2
  exit 1
fi
. "$ROOT/scripts/xvfb.sh"
nq_start_xvfb
echo "Running the viewer for 120 frames under Xvfb ($DISPLAY)."
"$VIEWER" --frames 120 --screenshot "$SHOT" "$@"
[ -f "$SHOT" ] && echo "Screenshot of the last frame: $SHOT"
exit 0
