#!/usr/bin/env bash
# The test command: installs what the build and the Wine test bench need (Debian packages),
# builds the Windows program and its tests, and runs every test under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset windows
cmake --build --preset windows --parallel "$(nproc)"
# One Wine prefix serves the whole run, so the tests run one after another.
ctest --preset windows
