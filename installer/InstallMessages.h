// The two messages by which the install worker talks to the progress window. Both are
// only ever posted, so they are handled on the window's own thread.
#pragma once

#include <windows.h>

// wParam: percentage (low 32 bits, signed); lParam: status text of static lifetime.
inline constexpr UINT WM_INSTALL_PROGRESS = WM_APP + 201;
// wParam: the worker's success flag (nonzero is success); lParam: 0.
inline constexpr UINT WM_INSTALL_DONE = WM_APP + 202;

// The status of a run that has not started its first step: shown by the new window and
// posted again by the pipeline once it runs.
inline constexpr wchar_t PreparingStatus[] = L"Preparing installation...";
