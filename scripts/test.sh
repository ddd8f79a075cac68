#!/usr/bin/env bash
# The test command: installs what the build and the Wine test bench need (Debian packages),
# builds the Windows program and its tests, and runs every test under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake make googletest
          wine64 xvfb libz-mingw-w64-dev python3 openssl zip imagemagick xdotool)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --preset windows
cmake --build --preset windows --parallel "$(nproc)"
# One Wine prefix serves the whole run, so the tests run one after another.
ctest --preset windows
