# Trusts the test CA in the prefix, so that the test download server's HTTPS is accepted.
ensure_test_ca "$binary/bench/ca" || { echo "prepare: no test CA" >&2; return 1; }
WINEPREFIX=$prefix "$WINE64" "$binary/tests/standins/trust_test_ca.exe" "$(windows_path "$binary/bench/ca/ca.der")" ||
  { echo "prepare: trust_test_ca failed" >&2; return 1; }
