#!/usr/bin/env bash
# Prepares the test bench of one test run: an X display, a fresh Wine prefix copied from a
# prepared template, a running wineserver, the test CA and the test download server.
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
[ -f "$test_archive" ] || { echo "missing $test_archive: build the project first" >&2; exit 1; }
ensure_test_ca "$binary/bench/ca" >>"$bench/ca.log" 2>&1 || { echo "could not make the test CA (see $bench/ca.log)" >&2; exit 1; }

spawn_detached "$bench/download-server.log" python3 "$source/tests/standins/download_server.py" \
  --cert "$binary/bench/ca/server.pem" --key "$binary/bench/ca/server.key" --archive "$test_archive" \
  --cdn-port "$test_https_port" --server-port "$test_server_port" --control-port "$test_control_port" \
  --cdn-path "$test_cdn_path" --server-path "$test_server_path" \
  --log "$bench/download-server.log" >"$bench/download-server.pid"
wait_for_port "$test_control_port" ||
  { echo "the test download server does not answer (see $bench/download-server.log)" >&2; exit 1; }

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
export VORLEN_TEST_HTTPS_PORT='$test_https_port'
export VORLEN_TEST_CONTROL_PORT='$test_control_port'
ENV
echo "bench ready: prefix $prefix, display $display"
