#!/usr/bin/env bash
# Runs a Windows test program under Wine, in the suite's own prefix.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
brisquel_wine_prepare
exec wine "$@"
