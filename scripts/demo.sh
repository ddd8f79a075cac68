#!/usr/bin/env bash
# The program's main job, end to end: builds the demo deployment (both download locations on
# this machine's loopback), serves its client archive over HTTPS, runs the real installer
# with its window in a private Wine prefix, opens a Play link, and prints a report.
# On your display when DISPLAY is set (you answer the box), else on a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-packages.sh >&2

stage() { printf '\n== %s\n' "$*"; }
started=$(date +%s.%N)
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f s", b - a }'; }

stage "Building the demo deployment"
t=$(date +%s.%N)
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)" >/dev/null
echo "built in $(elapsed "$t")"

answer=--answer
[ -n "${DISPLAY:-}" ] && answer=

demo=$root/build/demo
stage "Preparing a private Wine prefix and the loopback download server"
t=$(date +%s.%N)
trap 'tests/bench/bench-cleanup.sh "$demo" >/dev/null 2>&1' EXIT
# The bench never takes DISPLAY on its own: the demo hands it over, since here you watch.
VORLEN_BENCH_DISPLAY=${DISPLAY:-} tests/bench/bench-setup.sh "$demo" "$root" "$root/build" >/dev/null
. "$demo/env.sh"
echo "prefix $WINEPREFIX on display $DISPLAY, ready in $(elapsed "$t")"

stage "Installing (the real VorlenInstaller, test deployment) and opening a Play link"
t=$(date +%s.%N)
set +e
/usr/lib/wine/wine64 "$root/build/tests/e2e/demo_driver.exe" "$(printf 'Z:%s' "$root/build/tests/VorlenInstallerTest.exe" | tr / '\\')" $answer | tr -d '\r' | tee "$demo/driver.txt"
status=${PIPESTATUS[0]}
set -e
echo "(installer and Play link took $(elapsed "$t"))"

stage "What was installed where"
install=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -path '*AppData/Local/Vorlen' | head -n1)
echo "install directory: $install"
if [ -n "$install" ]; then
  (cd "$install" && ls -l --time-style=+ | sed 's/^/  /')
  echo "  client/: $(find "$install/client" -type f | wc -l) files"
  stage "client/AppSettings.xml"; tr -d '\r' <"$install/client/AppSettings.xml"
  stage "version.json"; tr -d '\r' <"$install/version.json"; echo
fi
stage "Hosts file (end)"
tr -d '\r' <"$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts" | tail -n 12
stage "Registry (HKCU\\Software\\Classes\\plyclient)"
/usr/lib/wine/wine64 reg query 'HKCU\Software\Classes\plyclient' /s 2>/dev/null | tr -d '\r' | sed '/^$/d'

stage "Screenshots"
for bmp in "$demo"/output/demo-*.bmp; do
  [ -f "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  echo "${bmp%.bmp}.png"
done
echo
echo "total $(elapsed "$started"); result: $([ "$status" -eq 0 ] && echo success || echo FAILURE)"
exit "$status"
