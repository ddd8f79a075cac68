# Sends the prefix's downloads through the test download server's proxy port, which tunnels
# the test deployment's localhost locations to it and resets every other connection.
# No ProxyOverride: localhost must go through the proxy too.
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
[ -n "${VORLEN_TEST_PROXY_PORT:-}" ] || { echo "prepare: no proxy port" >&2; return 1; }
reg "$prefix" add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f &&
  reg "$prefix" add "$settings" /v ProxyServer /t REG_SZ /d "127.0.0.1:$VORLEN_TEST_PROXY_PORT" /f ||
  { echo "prepare: could not set the proxy" >&2; return 1; }
