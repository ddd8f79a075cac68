#include "installer/InstallerFrontEnd.h"

#include <string>

#include "common/Handles.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "installer/Elevation.h"
#include "installer/InstallMessages.h"
#include "installer/InstallPipeline.h"
#include "installer/ProgressWindow.h"

namespace {

constexpr wchar_t RunAsVerb[] = L"runas";

constexpr wchar_t PermissionRequiredMessage[] =
    L"Administrator permission is required to configure the Vorlen client hosts file.";
constexpr wchar_t WindowFailedMessage[] = L"Could not create the Vorlen installation window.";
constexpr wchar_t WorkerFailedMessage[] = L"Could not start the Vorlen installation worker.";
constexpr wchar_t NotFinishedMessage[] = L"Vorlen installation did not finish.";
constexpr wchar_t InstalledMessageStart[] = L"Vorlen is installed. Log in at ";
constexpr wchar_t InstalledMessageEnd[] = L" and press Play.";

// Lets the user see the last progress before the window goes.
constexpr DWORD FinalPauseMs = 400;

void ShowMessage(const std::wstring& text, UINT icon)
{
    MessageBoxW(nullptr, text.c_str(), ProductName, MB_OK | icon);
}

bool FailWithoutPermission(bool silent)
{
    if (!silent) {
        ShowMessage(PermissionRequiredMessage, MB_ICONERROR);
    }
    return false;
}

// The elevated copy runs the whole front end again from its own start. "--silent" is
// deliberately not passed on: the copy always shows its window and its boxes.
bool RelaunchElevated(bool silent)
{
    if (StartWithShellVerb(RunAsVerb, GetModulePath(), ElevatedSwitch)) {
        return true;
    }
    return FailWithoutPermission(silent);
}

bool RunSilently()
{
    InstallJob job;
    job.silent = true;
    return InstallClient(job);
}

// Destroys the window and forgets its handles; after this no box can meet the window.
void DiscardProgressWindow(ProgressWindow& window)
{
    if (window.hwnd) {
        DestroyWindow(window.hwnd);
    }
    window.hwnd = window.statusLabel = window.percentLabel = window.progressBar = nullptr;
}

// Ends once WM_INSTALL_DONE has been dispatched, or on WM_QUIT or an error.
void RunMessageLoop(const ProgressWindow& window)
{
    MSG message = {};
    while (!window.finished) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool RunWithProgressWindow()
{
    ProgressWindow window;
    if (!CreateProgressWindow(window)) {
        ShowMessage(WindowFailedMessage, MB_ICONERROR);
        return false;
    }
    InstallJob job;
    job.window = &window.hwnd;
    UniqueHandle worker(CreateThread(nullptr, 0, InstallWorkerThread, &job, 0, nullptr));
    if (!worker) {
        DiscardProgressWindow(window);
        ShowMessage(WorkerFailedMessage, MB_ICONERROR);
        return false;
    }
    RunMessageLoop(window);
    // The worker never waits for this thread, so the join ends with the pipeline.
    WaitForSingleObject(worker.get(), INFINITE);
    worker.reset();

    const bool succeeded = job.succeeded && window.succeeded;
    const std::wstring error = job.error;
    DiscardProgressWindow(window);
    if (succeeded) {
        ShowMessage(InstalledMessageStart + std::wstring(WebHost) + InstalledMessageEnd, MB_ICONINFORMATION);
    } else {
        ShowMessage(error.empty() ? NotFinishedMessage : error, MB_ICONERROR);
    }
    return succeeded;
}

}  // namespace

DWORD WINAPI InstallWorkerThread(void* parameter)
{
    InstallJob& job = *static_cast<InstallJob*>(parameter);
    job.succeeded = InstallClient(job);
    if (job.succeeded) {
        if (!job.window) {
            return 0;
        }
        Sleep(FinalPauseMs);
    }
    if (job.window && *job.window) {
        PostMessageW(*job.window, WM_INSTALL_DONE, job.succeeded ? 1 : 0, 0);
    }
    return 0;
}

bool RunInstaller(bool silent, bool elevatedCopy)
{
    // Asked before the silent flag counts: a silent start without rights relaunches too.
    if (!IsAdministrator()) {
        // The shell gave the elevated copy no administrator token (no prompt for a standard
        // account, say): relaunching again would start copies without end.
        return elevatedCopy ? FailWithoutPermission(silent) : RelaunchElevated(silent);
    }
    return silent ? RunSilently() : RunWithProgressWindow();
}
