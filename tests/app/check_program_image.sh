#!/usr/bin/env bash
# Checks the program's PE images (the shipped one and the test deployment's): 64-bit GUI
# programs without resources (no manifest, icon or version block) that import kernel32,
# shell32 and the C runtime at start, all that a Play link needs, and delay-load every other
# DLL, each one of Windows' own. A call that brings a DLL back to start-up fails with its name.
set -euo pipefail
objdump=$1
shift
export LC_ALL=C
failures=0
fail() { echo "FAIL: $program: $*"; failures=$((failures + 1)); }

at_start='kernel32.dll msvcrt.dll shell32.dll'
loads_at_start() { tr ' ' '\n' <<<"$at_start" | grep -qx "$1"; }
windows_own='^(user32|gdi32|comctl32|urlmon|advapi32|ole32|oleaut32|bcrypt)\.dll$'

# The DLL names of the image's delay-import table, read through its data directory entry.
delay_loaded() {
  python3 - "$1" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", image, 0x3C)[0]
count, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
optional = pe + 24
sections = [struct.unpack_from("<IIII", image, optional + optional_size + 40 * i + 8) for i in range(count)]
def offset(rva):
    for virtual_size, address, raw_size, pointer in sections:
        if address <= rva < address + raw_size:
            return pointer + rva - address
    sys.exit(f"RVA {rva:#x} outside the file")
table, size = struct.unpack_from("<II", image, optional + 112 + 13 * 8)
while size:
    attributes, name = struct.unpack_from("<II", image, offset(table))
    if name == 0:
        break
    start = offset(name)
    print(image[start:image.index(b"\0", start)].decode("ascii").lower())
    table += 32
PY
}

for program in "$@"; do
  headers=$("$objdump" -p "$program")
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
  grep -Eq '^Subsystem\s+0+2\s' <<<"$headers" || fail "not the Windows GUI subsystem"

  imports=$(grep -E '^\s*DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u)
  for dll in $imports; do
    loads_at_start "$dll" || fail "imports $dll at start: only $at_start may load with the program"
  done
  for dll in $at_start; do
    grep -qx "$dll" <<<"$imports" || fail "does not import $dll"
  done

  delayed=$(delay_loaded "$program" | sort) || fail "its delay-import table cannot be read"
  [ -n "$delayed" ] || fail "delay-loads nothing"
  for dll in $(uniq -d <<<"$delayed"); do fail "delay-loads $dll twice"; done
  for dll in $delayed; do
    grep -Eq "$windows_own" <<<"$dll" || fail "delay-loads $dll, which is not one of Windows' own DLLs"
  done

  if "$objdump" -h "$program" | grep -q '\.rsrc'; then fail "has a .rsrc section"; fi
  resources=$(grep -E 'Resource Directory' <<<"$headers" | awk '{print $3 $4}')
  if [[ "$resources" =~ [1-9a-fA-F] ]]; then fail "has a resource directory ($resources)"; fi

  echo "$program"
  echo "  imports at start: $(echo $imports)"
  echo "  delay-loaded: $(echo $delayed)"
  echo "  size: $(stat -c %s "$program") bytes"
done
if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
