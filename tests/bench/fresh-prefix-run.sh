#!/usr/bin/env bash
# Runs one Windows program in a Wine prefix of its own, fresh from the bench's template, on
# an X display of its own, for tests that must start from a machine nobody has installed on
# yet. Such runs share nothing with the bench's prefix but the download server.
# Usage: fresh-prefix-run.sh BENCH_DIR SOURCE_DIR BINARY_DIR NAME PROGRAM [ARGS...]
set -uo pipefail
bench=$1 source=$2 binary=$3 name=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
. "$bench/env.sh"
prefix=$bench/fresh/$name
rm -rf "$prefix"
mkdir -p "$bench/fresh"
stop_pidfile "$bench/fresh/$name.xvfb.pid"
# Always an Xvfb: also when a developer watches the bench's display, these runs go on beside
# its tests and must not take their focus or cover their windows.
DISPLAY=$(start_xvfb "$bench/fresh/$name.xvfb") || exit 1
cp -a "$bench/template" "$prefix"
export WINEPREFIX=$prefix
start_wine_services "$prefix" "$bench/fresh/$name.services.log"
prepare_prefix "$prefix" "$source" "$binary" >>"$bench/fresh/$name.prepare.log" 2>&1
"$WINE64" "$@"
status=$?
"$WINESERVER" -k 2>/dev/null
stop_pidfile "$bench/fresh/$name.xvfb.pid"
[ "$status" -eq 0 ] && rm -rf "$prefix"
exit "$status"
