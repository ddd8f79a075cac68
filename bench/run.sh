#!/usr/bin/env bash
# Benchmark: one table of ratios, each side measured in the same run (median of 5, or of
# 15 paired runs where two programs' starts are weighed against each other).
# Builds the project, prepares a private Wine prefix with the loopback download server
# (as the tests do), runs bench/Benchmark.cpp inside Wine and curl on the Linux side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-packages.sh >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)" >/dev/null

bench=$root/build/benchmark
trap 'tests/bench/bench-cleanup.sh "$bench" >/dev/null 2>&1' EXIT
tests/bench/bench-setup.sh "$bench" "$root" "$root/build" >/dev/null
. "$bench/env.sh"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
results=$bench/results.txt
# The downloads move as many bytes as the shipped archive has.
size=$(grep -E '^#define VORLEN_EXPECTED_ARCHIVE_SIZE' build/deployment/BuildSettings.h | grep -oE '[0-9]+')
/usr/lib/wine/wine64 "$root/build/perf/vorlen_benchmark.exe" "$(winpath "$root/build/tests/VorlenInstallerTest.exe")" "$size" \
  | tr -d '\r' >"$results"

# curl on the Linux side, from the same server, for the same file, through its proxy as the
# prefix goes.
cdn_url=$(grep -E '^#define VORLEN_CDN_DOWNLOAD_URL' build/deployment-test/BuildSettings.h | sed -E 's/.*L"(.*)"/\1/')
curl -s "http://127.0.0.1:$VORLEN_TEST_CONTROL_PORT/modes?cdn=size:$size&server=exact" >/dev/null
curl_times=()
for _ in 1 2 3 4 5; do
  curl_times+=("$(curl -sk -x "http://127.0.0.1:$VORLEN_TEST_PROXY_PORT" -o /dev/null -w '%{time_total}' "$cdn_url")")
done
curl_ms=$(printf '%s\n' "${curl_times[@]}" | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 * 1000 }')
echo "download_curl $curl_ms ms (5 runs)" >>"$results"

grep '^error' "$results" >&2 || true
value() { awk -v m="$1" '$1 == m { print $2 }' "$results"; }
ratio() { awk -v a="$(value "$1")" -v b="$(value "$2")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
exe_size=$(stat -c %s build/VorlenInstaller.exe)

printf '\n%-44s %14s %14s %8s %s\n' "measure" "ours" "reference" "ratio" "target"
row() { printf '%-44s %14s %14s %8s %s\n' "$@"; }
row "launcher: Play link until client exists" "$(value launcher_play_link) ms" "$(value launcher_direct_client) ms" "$(ratio launcher_play_link launcher_direct_client)" "<= 1.3 (reference: client started directly)"
row "launcher: Play link until client started" "$(value launcher_until_client_started) ms" "$(value launcher_bare_spawner) ms" "$(ratio launcher_until_client_started launcher_bare_spawner)" "<= 1.25 (reference: bare spawner, kernel32 only, same client command line; 15 paired runs)"
row "hosts rewrite, 250,000 lines" "$(value hosts_rewrite) ms" "$(value hosts_copyfile_big) ms" "$(ratio hosts_rewrite hosts_copyfile_big)" "<= 4 (reference: CopyFileW of the file)"
for part in read_decode rewrite_text write; do
  row "  of which $part" "$(value hosts_part_$part) ms" "" "" ""
done
row "download $size bytes, with progress posts" "$(value download_with_posts) ms" "$(value download_silent) ms" "$(ratio download_with_posts download_silent)" "<= 1.05 (reference: same, silent job)"
row "silent download vs curl" "$(value download_silent) ms" "$(value download_curl) ms" "$(ratio download_silent download_curl)" "(download + size check + refused fallback)"
row "  of which URLDownloadToFileW alone" "$(value download_urlmon_only) ms" "$(value download_curl) ms" "$(ratio download_urlmon_only download_curl)" ""
row "  SHA-256 of the downloaded file alone" "$(value download_hash_only) ms" "" "" ""
sum=$(awk -v a="$(value install_download_alone)" -v b="$(value install_unpack_alone)" 'BEGIN { printf "%.2f", a + b }')
row "silent installation (test archive)" "$(value install_silent) ms" "$sum ms" "$(awk -v a="$(value install_silent)" -v b="$sum" 'BEGIN { printf "%.2f", a / b }')" "(reference: its download + its unpack alone)"
row "executable size" "$exe_size B" "1258291 B" "$(awk -v a="$exe_size" 'BEGIN { printf "%.2f", a / 1258291 }')" "<= 1.0 (1.2 MiB)"
row "peak working set of an installation" "$(awk '$1 == "install_peak_working_set" { printf "%.1f MiB", $2 / 1048576 }' "$results")" "" "" ""
echo
echo "raw: $results"
