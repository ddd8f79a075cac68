// The installer's only window: status line, percentage, progress bar and a fixed hint.
// It cannot be closed by the user; it records when the worker has finished.
#pragma once

#include <windows.h>

#include <string>

// One per installer run, owned by the front end; the window holds its address but does
// not own it. The worker reads hwnd through InstallJob::window.
struct ProgressWindow {
    HWND hwnd = nullptr;
    HWND statusLabel = nullptr;
    HWND percentLabel = nullptr;
    HWND progressBar = nullptr;
    bool finished = false;   // set by WM_INSTALL_DONE, never reset
    bool succeeded = false;  // WM_INSTALL_DONE's wParam was not 0
};

// Registers the class (once per process), creates and shows the window at 0 % with
// "Preparing installation...". False leaves window.hwnd null.
bool CreateProgressWindow(ProgressWindow& window);

LRESULT CALLBACK ProgressWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Shows percent (clamped to 0..100) and status; does nothing while window.hwnd is null.
// Main thread only.
void UpdateProgressWindow(ProgressWindow& window, int percent, const std::wstring& status);
