// The installer mode: administrator rights, progress window or silent run, outcome.
#pragma once

#include <windows.h>

// True when the elevated copy was started or the installation succeeded.
bool RunInstaller(bool silent);

// The worker of a run with progress window: parameter the InstallJob. Runs the pipeline,
// stores its result in the job and posts WM_INSTALL_DONE to the job's window. Returns 0.
DWORD WINAPI InstallWorkerThread(void* job);
