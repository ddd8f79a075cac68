// The installer mode: administrator rights, progress window or silent run, outcome.
#pragma once

#include <windows.h>

// The only argument of the elevated copy that the installer starts through the shell.
inline constexpr wchar_t ElevatedSwitch[] = L"--elevated";

// True when the elevated copy was started or the installation succeeded. elevatedCopy:
// the tail was exactly ElevatedSwitch, so this process is that copy and must not start
// another one.
bool RunInstaller(bool silent, bool elevatedCopy);

// The worker of a run with progress window: parameter the InstallJob. Runs the pipeline,
// stores its result in the job and posts WM_INSTALL_DONE to the job's window. Returns 0.
DWORD WINAPI InstallWorkerThread(void* job);
