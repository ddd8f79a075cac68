// Running the real installer as a user meets it: its progress window watched from outside,
// its outcome box read (and answered), or a silent run watched for any window at all.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace test {

struct ShownProgress {
    ULONGLONG atMs;  // since the start of the run
    int percent;
};

struct WindowRun {
    DWORD exitCode = NotStarted;
    bool windowSeen = false;
    bool windowGoneBeforeBox = false;
    std::vector<ShownProgress> progress;  // each change of the percentage the window showed
    std::wstring boxText;
    BoxIcon boxIcon = BoxIcon::None;
    ULONGLONG boxAtMs = 0;
    std::wstring progressShot;  // screenshot paths (empty when none was taken)
    std::wstring outcomeShot;
};

// Starts program with the tail, watches the progress window, screenshots it mid-way and the
// outcome box, presses OK when answerBox (else waits for the user to), waits for the exit.
WindowRun RunWithWindow(const std::wstring& program, const std::wstring& tail, const std::wstring& shotName,
                        bool answerBox = true);

// program --silent; the flag says whether any window of the process was seen.
std::pair<DWORD, bool> RunSilent(const std::wstring& program);

}  // namespace test
