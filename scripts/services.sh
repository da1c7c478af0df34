# Sourced by the test and run scripts: a private X display (Xvfb) and the suite's Wine prefix,
# both stopped again when the calling script exits.

# The server picks a free display itself and writes its number to us (-displayfd), so two runs
# that start at the same moment never reach for the same number.
brisquel_start_xvfb() {
  local fifo_dir number=
  fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/brisquel-xvfb.XXXXXX")
  mkfifo "$fifo_dir/displayfd"
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$fifo_dir/displayfd" >/dev/null 2>&1 &
  BRISQUEL_XVFB_PID=$!
  # The read ends when the server writes the number or when it exits without one.
  read -r -t 30 number <"$fifo_dir/displayfd" || true
  rm -rf "$fifo_dir"
  if [ -z "$number" ] || ! kill -0 "$BRISQUEL_XVFB_PID" 2>/dev/null; then
    kill "$BRISQUEL_XVFB_PID" 2>/dev/null || true
    BRISQUEL_XVFB_PID=
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$number"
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
