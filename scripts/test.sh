#!/usr/bin/env bash
# The test command: installs what the build and the Wine test bench need (Debian packages),
# builds the Windows program and its tests, and runs every test under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests read English texts (Wine's, objdump's) and expect code page 1252.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
scripts/install-packages.sh
cmake --preset windows
cmake --build --preset windows --parallel "$(nproc)"
# Tests that share the bench's prefix or the download server's modes say so to CTest, so
# the others run beside them.
ctest --preset windows --parallel "${CTEST_PARALLEL_LEVEL:-4}"
