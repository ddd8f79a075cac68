// The record of one installation that the front end hands to the pipeline and its steps,
// and the progress post they all make through it.
#pragma once

#include <windows.h>

#include <string>

// What the front end hands to the pipeline; lives in the front end's frame.
struct InstallJob {
    HWND* window = nullptr;  // address of the progress window's handle; null when silent
    bool silent = false;
    bool succeeded = false;  // the pipeline's result, stored by the worker thread
    std::wstring error;      // the first failing step's message
};

// Posts WM_INSTALL_PROGRESS when the job has a live window; otherwise does nothing.
// status must have static lifetime: the window thread reads it later.
void PostInstallProgress(const InstallJob& job, unsigned percent, const wchar_t* status);
