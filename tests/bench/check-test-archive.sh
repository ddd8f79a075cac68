#!/usr/bin/env bash
# Checks that the archive the test download server will serve is the one the test deployment
# was built for: its exact size and SHA-256 as the deployment's BuildSettings.h names them.
# Otherwise every download of the test run would be refused, each test failing on its own.
# Usage: check-test-archive.sh ARCHIVE SETTINGS_HEADER; prints one line and exits 1 on a mismatch.
set -euo pipefail
archive=$1 settings=$2
again="build again with 'cmake --build --preset windows'"
[ -f "$archive" ] || { echo "missing $archive: $again" >&2; exit 1; }
[ -f "$settings" ] || { echo "missing $settings: $again" >&2; exit 1; }
expected_size=$(sed -n 's/^#define VORLEN_EXPECTED_ARCHIVE_SIZE \([0-9]\{1,\}\)ULL$/\1/p' "$settings")
expected_hash=$(sed -n 's/^#define VORLEN_EXPECTED_ARCHIVE_SHA256 "\([0-9a-f]\{64\}\)"$/\1/p' "$settings")
if [ -z "$expected_size" ] || [ -z "$expected_hash" ]; then
  echo "$settings names no archive size and SHA-256: $again" >&2
  exit 1
fi
size=$(stat -c %s "$archive")
hash=$(sha256sum <"$archive" | cut -d' ' -f1)
if [ "$size" != "$expected_size" ] || [ "$hash" != "$expected_hash" ]; then
  echo "the test archive $archive ($size bytes, SHA-256 $hash) is not the one the test deployment was built for ($expected_size bytes, SHA-256 $expected_hash in $settings): $again" >&2
  exit 1
fi
