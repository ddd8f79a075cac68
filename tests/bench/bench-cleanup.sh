#!/usr/bin/env bash
# Ends what bench-setup.sh started: the prefix's processes, the download server and the X
# displays.
# Usage: bench-cleanup.sh BENCH_DIR
set -uo pipefail
bench=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
[ -d "$bench/prefix" ] && WINEPREFIX=$bench/prefix "$WINESERVER" -k 2>/dev/null
stop_pidfile "$bench/download-server.pid"
stop_pidfile "$bench/xvfb.pid"
# Displays of fresh-prefix runs that were cut short.
for pidfile in "$bench"/fresh/*.xvfb.pid; do
  stop_pidfile "$pidfile"
done
rm -f "$bench/env.sh" "$bench/ports.sh"
exit 0
