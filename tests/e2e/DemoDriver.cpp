// Drives one demonstration: the real installer with its window, then a Play link opened the
// shell's way. Prints what a user saw; with --answer it presses OK for the user.
// Usage: demo_driver.exe INSTALLER [--answer]
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/InstallLayout.h"
#include "tests/support/InstallerRun.h"
#include "tests/support/TestSupport.h"

namespace {

void Print(const std::wstring& text) { std::printf("%s\n", test::ToUtf8(text).c_str()); }

// Time of the first progress report at or above atLeast; when no report reached it, the box time
// is returned instead, so the stage durations still print after an early failure.
ULONGLONG FirstAt(const test::WindowRun& run, int atLeast)
{
    for (const test::ShownProgress& p : run.progress) {
        if (p.percent >= atLeast) {
            return p.atMs;
        }
    }
    return run.boxAtMs;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: demo_driver INSTALLER [--answer]\n");
        // Exit code 2 marks wrong usage, apart from 1 for a failed demonstration.
        return 2;
    }
    const std::wstring installer = argv[1];
    const bool answer = argc > 2 && std::wstring(argv[2]) == L"--answer";

    Print(L"installer: " + installer);
    if (!answer) {
        Print(L"(the progress window and the outcome box appear on your display: press OK when it asks)");
    }
    // An empty tail runs the installer with its window; without --answer the user presses OK on
    // the boxes.
    const test::WindowRun run = test::RunWithWindow(installer, L"", L"demo", answer);
    Print(L"exit code: " + std::to_wstring(run.exitCode));
    Print(L"progress window seen: " + std::wstring(run.windowSeen ? L"yes" : L"no") +
          L", gone before the box: " + (run.windowGoneBeforeBox ? L"yes" : L"no"));
    std::wstring shown;
    for (const test::ShownProgress& p : run.progress) {
        shown += std::to_wstring(p.percent) + L"% ";
    }
    Print(L"percentages shown: " + shown);
    Print(L"outcome box: \"" + run.boxText + L"\"" +
          (run.boxIcon == test::BoxIcon::Information ? L" (information icon)"
           : run.boxIcon == test::BoxIcon::Error     ? L" (error icon)"
                                                     : L""));
    // The printed stages are bounded by the first reports at 76, 94 and 100 percent, and the time
    // at 77 percent is printed as the first file's. For example, 76 percent first shown at 4000 ms
    // and 94 percent at 9000 ms prints an unpack time of 5000 ms.
    const ULONGLONG unpackAt = FirstAt(run, 77), configureAt = FirstAt(run, 94);
    Print(L"stage: download " + std::to_wstring(FirstAt(run, 76)) + L" ms, unpack " +
          std::to_wstring(configureAt - FirstAt(run, 76)) + L" ms (first file at " + std::to_wstring(unpackAt) +
          L" ms), configure + register " + std::to_wstring(FirstAt(run, 100) - configureAt) + L" ms, outcome box at " +
          std::to_wstring(run.boxAtMs) + L" ms");
    Print(L"screenshot progress: " + run.progressShot);
    Print(L"screenshot outcome: " + run.outcomeShot);
    // A failed install ends the demonstration before the link step.
    if (run.exitCode != 0) {
        return 1;
    }

    const std::wstring link = L"plyclient:?place=1818&ticket=DemoTicket-42";
    const std::wstring record = GetInstallDirectory() + ClientFolderPiece + L"\\launch-record.txt";
    // Deleting an old record means the wait below can only see the file written by this launch.
    DeleteFileW(record.c_str());
    Print(L"shell runs: " + test::ShellOpenCommandLine(L"plyclient", link));
    const ULONGLONG linkStart = GetTickCount64();
    // Runs the very command the shell would use to open a plyclient link, so the launcher starts
    // as it would for a clicked link.
    const DWORD launcherExit = test::WaitForExit(test::StartProcess(L"", test::ShellOpenCommandLine(L"plyclient", link)), 30000);
    test::WaitUntil([&] { return test::FileExists(record); }, 20000);
    Print(L"play link: " + link + L" -> launcher exit code " + std::to_wstring(launcherExit) + L", client started in " +
          std::to_wstring(GetTickCount64() - linkStart) + L" ms");
    const test::LaunchRecord started = test::ReadLaunchRecord(record);
    for (std::size_t i = 0; i < started.arguments.size(); ++i) {
        Print(L"  argv[" + std::to_wstring(i) + L"] = " + started.arguments[i]);
    }
    // Success needs launcher exit code 0 and a client started with seven arguments.
    return launcherExit == 0 && started.arguments.size() == 7 ? 0 : 1;
}
