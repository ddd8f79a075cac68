#include "tests/support/InstallerRun.h"

#include "common/CommandLineQuoting.h"

namespace test {

namespace {

constexpr DWORD InstallTimeoutMs = 180000;
constexpr DWORD UserTimeoutMs = 3600000;

int ShownPercentage(HWND window)
{
    for (HWND child : ChildWindows(window)) {
        const std::wstring text = WindowText(child);
        if (!text.empty() && text.back() == L'%') {
            return _wtoi(text.c_str());
        }
    }
    return -1;
}

}  // namespace

WindowRun RunWithWindow(const std::wstring& program, const std::wstring& tail, const std::wstring& shotName,
                        bool answerBox)
{
    WindowRun run;
    const ULONGLONG start = GetTickCount64();
    const StartedProcess process = StartProcess(program, QuoteArgument(program) + (tail.empty() ? L"" : L" " + tail));
    if (!process.process) {
        return run;
    }
    HWND window = nullptr;
    HWND box = nullptr;
    const ULONGLONG deadline = start + InstallTimeoutMs;
    while (!box && GetTickCount64() < deadline && WaitForSingleObject(process.process.get(), 0) == WAIT_TIMEOUT) {
        if (!window) {
            window = FindTopLevelWindow(L"VorlenInstallerProgressWindow", L"Installing Vorlen", process.id);
            run.windowSeen = window != nullptr;
        }
        if (window && IsWindow(window)) {
            const int percent = ShownPercentage(window);
            if (percent >= 0 && (run.progress.empty() || run.progress.back().percent != percent)) {
                run.progress.push_back({GetTickCount64() - start, percent});
                if (run.progressShot.empty() && percent > 76 && percent < 94) {
                    run.progressShot = SaveScreenshot(shotName + L"-progress");
                }
            }
        }
        if (FindTopLevelWindow(L"#32770", L"Vorlen", process.id)) {
            run.windowGoneBeforeBox = !window || !IsWindow(window);
            box = WaitForMessageBox(L"Vorlen", 10000, process.id);
        }
        Sleep(5);
    }
    if (box) {
        run.boxAtMs = GetTickCount64() - start;
        run.boxText = MessageBoxText(box);
        run.boxIcon = MessageBoxIcon(box);
        run.outcomeShot = SaveScreenshot(shotName + L"-outcome");
        if (answerBox) {
            PressOk(box);
        }
    }
    run.exitCode = WaitForExit(process, answerBox ? 30000 : UserTimeoutMs);
    return run;
}

std::pair<DWORD, bool> RunSilent(const std::wstring& program)
{
    const StartedProcess process = StartProcess(program, QuoteArgument(program) + L" --silent");
    bool shown = false;
    const ULONGLONG deadline = GetTickCount64() + InstallTimeoutMs;
    while (process.process && WaitForSingleObject(process.process.get(), 10) == WAIT_TIMEOUT &&
           GetTickCount64() < deadline) {
        shown = shown || FindTopLevelWindow(L"VorlenInstallerProgressWindow", nullptr, process.id) ||
                FindTopLevelWindow(L"#32770", nullptr, process.id);
    }
    return {WaitForExit(process, 1000), shown};
}

}  // namespace test
