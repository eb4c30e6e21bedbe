# Sourced by the run and test scripts: starts a private Xvfb and exports
# DISPLAY, and stops it again when the calling script exits.
nq_start_xvfb() {
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    NQ_XVFB_PID=$!
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$NQ_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      trap 'kill $NQ_XVFB_PID 2>/dev/null' EXIT
      return 0
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}
