#!/usr/bin/env bash
# Checks the shipped executable's PE image: a 64-bit GUI program that imports only
# Windows' own DLLs and carries no resources (no manifest, icon or version block).
set -euo pipefail
objdump=$1 program=$2
headers=$("$objdump" -p "$program")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
grep -Eq '^Subsystem\s+0+2\s' <<<"$headers" || fail "not the Windows GUI subsystem"

allowed='^(kernel32|user32|gdi32|comctl32|urlmon|shell32|advapi32|ole32|oleaut32|bcrypt|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(grep -E '^\s*DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u)
[ -n "$imports" ] || fail "no imports found"
for dll in $imports; do
  grep -Eq "$allowed" <<<"$dll" || fail "imports $dll"
done

if "$objdump" -h "$program" | grep -q '\.rsrc'; then fail "has a .rsrc section"; fi
resources=$(grep -E 'Resource Directory' <<<"$headers" | awk '{print $3 $4}')
if [[ "$resources" =~ [1-9a-fA-F] ]]; then fail "has a resource directory ($resources)"; fi

echo "imports: $(echo $imports)"
echo "size: $(stat -c %s "$program") bytes"
if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
