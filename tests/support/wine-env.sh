# Sourced by the Wine test scripts: a Wine prefix of the suite's own, made once, in which no COM
# device exists but those the tests link themselves (Wine would link com1 to /dev/ttyS0, which on
# these machines can be the system console).
export WINEPREFIX="${BRISQUEL_WINEPREFIX:-${TMPDIR:-/tmp}/brisquel-wineprefix-$(id -u)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32

brisquel_wine_prepare() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.brisquel-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1 || true
      # An empty value under Wine's Ports key stops Wine mapping that COM name to a device.
      local reg="$WINEPREFIX/brisquel-ports.reg"
      {
        printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
        for n in $(seq 1 256); do printf '"COM%s"=""\n' "$n"; done
        for n in $(seq 1 9); do printf '"LPT%s"=""\n' "$n"; done
      } >"$reg"
      wine regedit /S "$reg" >/dev/null 2>&1 || true
      wineserver -w || true
      rm -f "$WINEPREFIX"/dosdevices/com* "$WINEPREFIX"/dosdevices/lpt*
      touch "$WINEPREFIX/.brisquel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
