#!/usr/bin/env bash
# Prepares the test bench of one test run: an X display, a fresh Wine prefix copied from a
# prepared template, and a running wineserver. Writes env.sh for wine-run.sh.
# Usage: bench-setup.sh BENCH_DIR SOURCE_DIR BINARY_DIR
set -euo pipefail
bench=$1 source=$2 binary=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"

mkdir -p "$bench"
"$here/bench-cleanup.sh" "$bench" >/dev/null 2>&1 || true

display=${DISPLAY:-}
if [ -z "$display" ]; then
  display=$(start_xvfb "$bench/xvfb")
fi

template=$bench/template
ensure_template "$template" "$source"

prefix=$bench/prefix
rm -rf "$prefix"
cp -a "$template" "$prefix"
WINEPREFIX=$prefix spawn_detached "$bench/wineserver.log" "$WINESERVER" -f -p >/dev/null
DISPLAY=$display start_wine_services "$prefix" "$bench/services.log"
DISPLAY=$display prepare_prefix "$prefix" "$source" "$binary" >>"$bench/prepare.log" 2>&1

mkdir -p "$bench/output"
cat >"$bench/env.sh" <<ENV
export WINEPREFIX='$prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export DISPLAY='$display'
export VORLEN_TEST_OUTPUT='$(windows_path "$bench/output")'
export VORLEN_TEST_BINARY_DIR='$(windows_path "$binary")'
export VORLEN_TEST_SOURCE_DIR='$(windows_path "$source")'
ENV
echo "bench ready: prefix $prefix, display $display"
