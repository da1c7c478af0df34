# Sourced by the test and run scripts: a private X display (Xvfb) and the suite's Wine prefix,
# both stopped again when the calling script exits.

# A private display from the one display starter the tests use too (tests/support/with_display.py
# --serve): the server picks a free number itself (-displayfd), so two runs that start at the same
# moment never reach for the same one. The starter keeps the server until it is signalled.
brisquel_start_xvfb() {
  local here fifo_dir number=
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/brisquel-xvfb.XXXXXX")
  mkfifo "$fifo_dir/display"
  python3 "$here/tests/support/with_display.py" --serve </dev/null >"$fifo_dir/display" 2>/dev/null &
  BRISQUEL_XVFB_PID=$!
  # The read ends when the starter prints the name or when it exits without one.
  read -r -t 30 number <"$fifo_dir/display" || true
  rm -rf "$fifo_dir"
  if [ -z "$number" ] || ! kill -0 "$BRISQUEL_XVFB_PID" 2>/dev/null; then
    kill "$BRISQUEL_XVFB_PID" 2>/dev/null || true
    BRISQUEL_XVFB_PID=
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY="$number"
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
