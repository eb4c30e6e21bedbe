#!/bin/sh
# Builds and starts the viewer in data/ (so TEAPOT.TRI and main.ui are found).
# Arguments are passed to the viewer. With no display it draws a few frames
# offscreen instead and saves a screenshot.
set -e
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
cd data
# No sound card (a server, a container): play silently instead of letting
# the sound libraries complain on every start.
if [ ! -d /dev/snd ] && [ -z "$SDL_AUDIODRIVER" ]; then
  export SDL_AUDIODRIVER=dummy
fi
if [ -n "$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then
  exec ../build/vantor-hw1 "$@"
fi
SHOT="$ROOT/build/screenshot.png"
echo "No display: drawing 120 frames offscreen."
rm -f "$SHOT"
status=0
../build/vantor-hw1 --headless --frames 120 --screenshot "$SHOT" "$@" || status=$?
if [ -f "$SHOT" ]; then
  echo "Screenshot of the last frame: $SHOT"
  exit $status
fi
# No picture (no offscreen OpenGL on this machine): a virtual X server instead.
if ! command -v Xvfb >/dev/null; then
  echo "No offscreen OpenGL here; install the package xvfb to draw under a virtual X server." >&2
  exit 1
fi
. ../scripts/xvfb.sh
nq_start_xvfb
echo "Running the viewer for 120 frames under Xvfb ($DISPLAY)."
../build/vantor-hw1 --frames 120 --screenshot "$SHOT" "$@"
[ -f "$SHOT" ] && echo "Screenshot of the last frame: $SHOT"
exit 0
