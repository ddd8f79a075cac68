# Puts the PowerShell stand-in where Windows keeps powershell.exe, over Wine's no-op stub.
cp -f "$binary/tests/standins/PowerShellStandIn.exe" \
  "$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe" ||
  { echo "prepare: could not install the PowerShell stand-in" >&2; return 1; }
