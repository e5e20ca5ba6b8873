#!/usr/bin/env bash
# The house's arrows, checked on the source: program code reaches the PC only through its
# program-side calls, never through the devices behind them; nothing above the platform knows
# SDL; the host seam and the formats include nothing from the layers above them.
set -u
src=${1:?usage: check_layers.sh SRC_DIR}
status=0
fail() {
  echo "$1:" >&2
  echo "$2" >&2
  status=1
}
program="$src/app $src/display $src/text $src/input $src/setup $src/music $src/state"
# The module player is the one exception: it is given the host, to play through its sound
# output as the outside player kit drove the sound card itself, and to tell its troubles.
hits=$(grep -rnE '\.(vga|keyboard|mouse|heap|host)\(\)' $program | grep -vE '^[^:]*src/music/[^:]*:[0-9]+:.*ModulePlayer>\(pc\.host\(\)\)' || true)
[ -z "$hits" ] || fail "program code reaching a device behind the PC" "$hits"
hits=$(grep -rnE '#include [<"]SDL' $program "$src/platform" "$src/format" "$src/host/headless" || true)
[ -z "$hits" ] || fail "SDL above the host" "$hits"
hits=$(grep -rnE '#include "(platform|state|app|display|text|input|setup|music)/' "$src/host" "$src/format" || true)
[ -z "$hits" ] || fail "an arrow pointing up from the host or the formats" "$hits"
hits=$(grep -rnE '#include "(app|display|text|input|setup)/' "$src/platform" "$src/state" "$src/music" || true)
[ -z "$hits" ] || fail "an arrow pointing up from the platform, the state or the music" "$hits"
hits=$(grep -rnE '#include "(platform|state|app|display|text|input|setup|music|host)/' "$src/decoder" || true)
[ -z "$hits" ] || fail "an arrow pointing up from the music worker" "$hits"
# Modules are parsed behind the worker's walls only: libxmp belongs to the worker's own files
# (and to the browser build's decoder, whose wall is the page's sandbox).
hits=$(grep -rlE '#include <xmp\.h>' "$src" |
  grep -vE '/decoder/(xmp_module\.(h|cpp)|worker_main\.cpp|in_page_decoder\.cpp)$' || true)
[ -z "$hits" ] || fail "libxmp outside the music worker" "$hits"
# The score language and its sample synthesis are for authors: magkit's, never in what the
# reader links.
hits=$(grep -rnE '\bparseScore\b|#include "score\.h"' "$src" || true)
[ -z "$hits" ] || fail "the score language in the reader's sources" "$hits"
exit $status
