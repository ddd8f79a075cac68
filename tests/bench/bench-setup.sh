#!/usr/bin/env bash
# Prepares the test bench of one test run: an X display, a fresh Wine prefix copied from a
# prepared template, a running wineserver, the test CA and the test download server with
# the ports it chose.
# Writes env.sh for wine-run.sh.
# Usage: bench-setup.sh BENCH_DIR SOURCE_DIR BINARY_DIR
set -euo pipefail
bench=$1 source=$2 binary=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"

mkdir -p "$bench"
"$here/bench-cleanup.sh" "$bench" >/dev/null 2>&1 || true
# Ports, paths and the archive of this build tree, written by CMake.
. "$binary/bench/bench-settings.sh"

for standin in trust_test_ca.exe PowerShellStandIn.exe; do
  [ -f "$binary/tests/standins/$standin" ] ||
    { echo "missing $binary/tests/standins/$standin: build the project first" >&2; exit 1; }
done
"$here/check-test-archive.sh" "$test_archive" "$test_settings"
ensure_test_ca "$binary/bench/ca" >>"$bench/ca.log" 2>&1 || { echo "could not make the test CA (see $bench/ca.log)" >&2; exit 1; }

# The server picks free ports for its proxy and control listeners and writes them down.
rm -f "$bench/ports.sh"
spawn_detached "$bench/download-server.log" python3 "$source/tests/standins/download_server.py" \
  --cert "$binary/bench/ca/server.pem" --key "$binary/bench/ca/server.key" --archive "$test_archive" \
  --cdn-port "$test_https_port" --server-port "$test_server_port" \
  --cdn-path "$test_cdn_path" --server-path "$test_server_path" \
  --ports-file "$bench/ports.sh" --log "$bench/download-server.log" >"$bench/download-server.pid"
wait_for_file "$bench/ports.sh" ||
  { echo "the test download server does not answer (see $bench/download-server.log)" >&2; exit 1; }
. "$bench/ports.sh"
export VORLEN_TEST_PROXY_PORT=$proxy_port

display=$(bench_display "$bench/xvfb")
export DISPLAY=$display

template=$bench/template
ensure_template "$template" "$source"

prefix=$bench/prefix
rm -rf "$prefix"
cp -a "$template" "$prefix"
WINEPREFIX=$prefix spawn_detached "$bench/wineserver.log" "$WINESERVER" -f -p >/dev/null
start_wine_services "$prefix" "$bench/services.log"
prepare_prefix "$prefix" "$source" "$binary" >>"$bench/prepare.log" 2>&1

mkdir -p "$bench/output"
cat >"$bench/env.sh" <<ENV
export WINEPREFIX='$prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export LANG='$LANG' LC_ALL='$LC_ALL'
unset $BENCH_UNSET
export DISPLAY='$display'
export VORLEN_TEST_OUTPUT='$(windows_path "$bench/output")'
export VORLEN_TEST_BINARY_DIR='$(windows_path "$binary")'
export VORLEN_TEST_SOURCE_DIR='$(windows_path "$source")'
export VORLEN_TEST_PROXY_PORT='$proxy_port'
export VORLEN_TEST_CONTROL_PORT='$control_port'
ENV
echo "bench ready: prefix $prefix, display $display"
