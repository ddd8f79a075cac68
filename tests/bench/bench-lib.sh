# Shared by the bench scripts (sourced).
WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while a prefix is made, and no winemenubuilder, which
# would put menu entries and scheme associations on the user's real desktop.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
# The locale the tests expect (English texts, ANSI code page 1252), whatever the caller's is.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Downloads go through the test download server's proxy, set in each prefix; Wine's wininet
# would go round it for the hosts named in no_proxy.
BENCH_UNSET='LANGUAGE http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY all_proxy ALL_PROXY'
unset $BENCH_UNSET

# A Unix path as Wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

stop_pidfile() {
  local pidfile=$1
  if [ -f "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  fi
}

# Starts a program in the background, detached from every descriptor of the caller (CTest
# waits for pipes that a background child still holds). Prints its process id.
# Usage: spawn_detached LOGFILE PROGRAM [ARGS...]; the child's fd 3 is the caller's fd 3.
# With SPAWN_WAIT=1 it waits for the program and returns its exit code instead.
spawn_detached() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
log = open(sys.argv[1], "ab")
extra = (3,) if os.path.exists("/proc/self/fd/3") else ()
child = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                         close_fds=True, pass_fds=extra, start_new_session=True)
if os.environ.get("SPAWN_WAIT") == "1":
    sys.exit(child.wait())
print(child.pid)
PY
}

# Wine's own services and desktop start with the first program in a prefix and outlive it,
# holding whatever descriptors it had: start them from a detached program of our own.
start_wine_services() {
  local prefix=$1 log=$2
  WINEPREFIX=$prefix SPAWN_WAIT=1 spawn_detached "$log" "$WINE64" cmd.exe /c exit
}

# Starts an Xvfb of its own on a free display; prints the DISPLAY value.
start_xvfb() {
  local base=$1 fdfile
  fdfile=$(mktemp)
  spawn_detached "$base.log" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >"$base.pid"
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start (see $base.log)" >&2; rm -f "$fdfile"; return 1; }
  printf ':%s' "$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

# The display of the bench's windows: VORLEN_BENCH_DISPLAY when a developer wants to watch,
# else an Xvfb of its own, never the caller's DISPLAY (the tests read the screen and send
# input). Prints the DISPLAY value.
bench_display() {
  if [ -n "${VORLEN_BENCH_DISPLAY:-}" ]; then
    printf '%s' "$VORLEN_BENCH_DISPLAY"
  else
    start_xvfb "$1"
  fi
}

reg() { WINEPREFIX=$1 "$WINE64" reg "${@:2}" >/dev/null 2>&1; }

# A booted prefix with theming off, made once per build tree and copied for every run.
ensure_template() {
  local template=$1 source=$2 stamp
  stamp="$template/.vorlen-template-$(sha256sum "$source/tests/bench/bench-lib.sh" | cut -c1-16)"
  [ -f "$stamp" ] && return 0
  rm -rf "$template"
  WINEPREFIX=$template "$WINE64" wineboot -i >"$template.log" 2>&1
  # Classic controls draw the progress bar in the colour the program sets.
  reg "$template" add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /t REG_SZ /d 0 /f
  reg "$template" delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v DllName /f
  WINEPREFIX=$template "$WINESERVER" -w
  touch "$stamp"
}

# What every test prefix gets from this build (stand-ins, the test CA): the steps in
# bench-prepare.d/*.sh, each sourced with $prefix, $source and $binary set.
prepare_prefix() {
  local prefix=$1 source=$2 binary=$3 step
  for step in "$source"/tests/bench/bench-prepare.d/*.sh; do
    [ -f "$step" ] && . "$step"
  done
  return 0
}

# The test CA and a server certificate for DNS:localhost (Wine matches by DNS name), made
# once per build tree: ca.pem/ca.der, server.pem/server.key in the given folder.
ensure_test_ca() {
  local ca=$1
  [ -s "$ca/ca.der" ] && [ -s "$ca/server.pem" ] && [ -s "$ca/server.key" ] && return 0
  mkdir -p "$ca"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
    -keyout "$ca/ca.key" -out "$ca/ca.pem" -subj '/CN=Vorlen Test CA' \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' &&
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$ca/server.key" -out "$ca/server.csr" \
    -subj '/CN=localhost' &&
  printf '%s\n' 'subjectAltName=DNS:localhost' 'basicConstraints=CA:FALSE' \
    'keyUsage=critical,digitalSignature,keyEncipherment' 'extendedKeyUsage=serverAuth' >"$ca/server.ext" &&
  openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
    -days 3650 -sha256 -extfile "$ca/server.ext" -out "$ca/server.pem" &&
  openssl x509 -in "$ca/ca.pem" -outform DER -out "$ca/ca.der"
}

# Waits until the test download server has written the ports it listens on.
wait_for_file() {
  local file=$1
  for _ in $(seq 100); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  return 1
}
