# Sourced by the test and run scripts: a private X display (Xvfb) and the suite's Wine prefix,
# both stopped again when the calling script exits.

brisquel_start_xvfb() {
  local n
  for n in $(seq 90 250); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      BRISQUEL_XVFB_PID=$!
      local tries
      for tries in $(seq 1 100); do
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
          export DISPLAY=":$n"
          return 0
        fi
        if ! kill -0 "$BRISQUEL_XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1
      done
      kill "$BRISQUEL_XVFB_PID" 2>/dev/null || true
      BRISQUEL_XVFB_PID=
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

brisquel_stop_services() {
  if [ -n "${BRISQUEL_WINEPREFIX:-}" ] && [ -d "$BRISQUEL_WINEPREFIX" ]; then
    WINEPREFIX="$BRISQUEL_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "${BRISQUEL_XVFB_PID:-}" ]; then
    kill "$BRISQUEL_XVFB_PID" 2>/dev/null || true
    wait "$BRISQUEL_XVFB_PID" 2>/dev/null || true
    BRISQUEL_XVFB_PID=
  fi
}
