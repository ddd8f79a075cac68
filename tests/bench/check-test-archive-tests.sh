#!/usr/bin/env bash
# The bench's archive check on small fixtures: it passes the archive whose size and SHA-256 a
# settings header written by the build's own settings step names, and fails every other
# pair with one line that names the archive and what to do.
# Usage: check-test-archive-tests.sh CMAKE_COMMAND SOURCE_DIR
set -uo pipefail
cmake=$1 source=$2
check=$source/tests/bench/check-test-archive.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'a small client archive\n' >"$work/client.zip"
"$cmake" -DVORLEN_GAME_DOMAIN=vorlen.example \
  -DVORLEN_CDN_DOWNLOAD_URL=https://localhost/user_upload_by_module/session_file/100000000000000001/TestArchiveToken.zip \
  -DVORLEN_ARCHIVE="$work/client.zip" -DVORLEN_GAME_SERVER_ADDRESS=203.0.113.10 \
  -DVORLEN_STALE_HOST_FRAGMENT=legacyhost -DVORLEN_VERSION_TAG=test \
  -DVORLEN_SETTINGS_TEMPLATE="$source/common/BuildSettings.h.in" -DVORLEN_SETTINGS_OUTPUT="$work/BuildSettings.h" \
  -P "$source/cmake/WriteBuildSettings.cmake" || { echo "FAIL: the settings step did not run"; exit 1; }

# Each case makes its pair from the matching one: archive and header.
same() { cp "$work/client.zip" "$1.zip"; cp "$work/BuildSettings.h" "$1.h"; }
longer() { same "$1"; printf 'x' >>"$1.zip"; }
same_size_other_bytes() { same "$1"; printf 'A small client archive\n' >"$1.zip"; }
header_names_other_size() { same "$1"; sed -i 's/\(ARCHIVE_SIZE \)[0-9]*/\1999/' "$1.h"; }
header_names_other_hash() { same "$1"; sed -i "s/\(ARCHIVE_SHA256 \"\)[0-9a-f]*/\1$(printf 'f%.0s' {1..64})/" "$1.h"; }
no_archive() { same "$1"; rm "$1.zip"; }
no_header() { same "$1"; rm "$1.h"; }
header_without_values() { same "$1"; : >"$1.h"; }

# case | expected exit code | what its one line must say
cases=(
  "same|0|"
  "longer|1|is not the one the test deployment was built for"
  "same_size_other_bytes|1|is not the one the test deployment was built for"
  "header_names_other_size|1|is not the one the test deployment was built for"
  "header_names_other_hash|1|is not the one the test deployment was built for"
  "no_archive|1|missing"
  "no_header|1|missing"
  "header_without_values|1|names no archive size and SHA-256"
)
passed=0 failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name code says <<<"$row"
  "$name" "$work/$name"
  "$check" "$work/$name.zip" "$work/$name.h" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  problems=()
  [ "$status" -eq "$code" ] || problems+=("exit code $status, expected $code")
  [ -s "$work/$name.out" ] && problems+=("wrote to standard output")
  if [ -z "$says" ]; then
    [ -s "$work/$name.err" ] && problems+=("said something: $(cat "$work/$name.err")")
  else
    [ "$(wc -l <"$work/$name.err")" -eq 1 ] || problems+=("not one line: $(cat "$work/$name.err")")
    grep -qF "$says" "$work/$name.err" || problems+=("does not say \"$says\": $(cat "$work/$name.err")")
    grep -qF "cmake --build --preset windows" "$work/$name.err" || problems+=("does not say what to do")
  fi
  if [ "${#problems[@]}" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: %s\n' "$name" "${problems[*]}"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
