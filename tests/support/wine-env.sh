# Sourced by the Wine test scripts: a Wine prefix of the suite's own, made once, in which no COM
# device exists but those the tests link themselves (Wine would link com1 to /dev/ttyS0, which on
# these machines can be the system console). One prefix per build tree, never one per machine:
# BRISQUEL_WINEPREFIX when the runner names it, else `wineprefix` in the build tree the caller
# runs in (CTest runs each test inside it), so two builds or two clones never share a session.
brisquel_build_tree_prefix() {
  local dir=$PWD
  while [ "$dir" != / ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir/wineprefix"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}
if [ -z "${BRISQUEL_WINEPREFIX:-}" ] && ! BRISQUEL_WINEPREFIX=$(brisquel_build_tree_prefix); then
  echo "wine-env.sh: set BRISQUEL_WINEPREFIX, or run inside a build tree" >&2
  return 1 2>/dev/null || exit 1
fi
export WINEPREFIX="$BRISQUEL_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32

# The prefix's set-up, by number: a prefix an earlier set-up made is made again.
BRISQUEL_PREFIX_SETUP=2

brisquel_wine_prepare() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ "$(cat "$WINEPREFIX/.brisquel-ready" 2>/dev/null)" != "$BRISQUEL_PREFIX_SETUP" ]; then
      rm -rf "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1 9>&- || true
      # An empty value under Wine's Ports key stops Wine mapping that COM name to a device.
      # A program that crashes gets Wine's debugger (AeDebug: winedbg --auto), which on a display
      # shows a dialog and waits for a click that never comes in a test run; without the dialog it
      # prints the backtrace and the program ends with its exception's status.
      local reg="$WINEPREFIX/brisquel-prefix.reg"
      {
        printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
        for n in $(seq 1 256); do printf '"COM%s"=""\n' "$n"; done
        for n in $(seq 1 9); do printf '"LPT%s"=""\n' "$n"; done
        printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n'
      } >"$reg"
      wine regedit /S "$reg" >/dev/null 2>&1 9>&- || true
      wineserver -w || true
      echo "$BRISQUEL_PREFIX_SETUP" >"$WINEPREFIX/.brisquel-ready"
    fi
    brisquel_wine_session
  ) 9>"$WINEPREFIX.lock"
}

# Wine's device manager still links the serial devices it finds to the one COM name the Ports
# key cannot reserve (com256 -> /dev/ttyS0) whenever a session starts. So the suite keeps one
# session up (a persistent server, ended by the runner or 30 s after its last client) and, once
# it is up, removes every COM and LPT link that does not lead to a pseudo-terminal. The session's
# windows go to the display it starts on, so without a display none is started here.
brisquel_wine_session() {
  if [ -n "${DISPLAY:-}" ] && wineserver -p30 >/dev/null 2>&1 9>&-; then
    wine cmd /c exit >/dev/null 2>&1 9>&- || true
    if compgen -G '/dev/ttyS[0-9]*' >/dev/null || compgen -G '/dev/ttyUSB[0-9]*' >/dev/null ||
       compgen -G '/dev/ttyACM[0-9]*' >/dev/null || compgen -G '/dev/lp[0-9]*' >/dev/null; then
      local tries
      for tries in $(seq 1 50); do
        compgen -G "$WINEPREFIX/dosdevices/com*" >/dev/null && break
        sleep 0.2
      done
    fi
  fi
  local link
  for link in "$WINEPREFIX"/dosdevices/com* "$WINEPREFIX"/dosdevices/lpt*; do
    [ -L "$link" ] || continue
    case "$(readlink "$link")" in
      /dev/pts/*) ;;
      *) rm -f "$link" ;;
    esac
  done
}
