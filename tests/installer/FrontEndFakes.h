// Stand-ins that the front-end tests link in place of the install pipeline and of
// installer/Elevation.cpp, plus a CreateThread that can refuse to start the worker.
// A test writes the script before it runs the front end and reads what they saw after
// the front end has returned (the front end joins its worker first).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace fake {

struct Post {
    DWORD delayMs;  // slept before the post
    unsigned percent;
    const wchar_t* status;  // static lifetime, as the real senders guarantee
};

struct Pipeline {
    // The script.
    std::vector<Post> posts;
    bool quitLoop = false;  // posts WM_QUIT to the window's thread after the posts
    bool result = false;
    std::wstring error;  // left in the job when not empty
    // What InstallClient saw.
    int calls = 0;
    DWORD threadId = 0;
    HWND* windowPointer = nullptr;
    HWND windowAtStart = nullptr;
    bool windowVisibleAtStart = false;
    bool progressWindowExisted = false;  // any of this process, found by its class
    bool silent = false;
};

struct Elevation {
    bool administrator = true;
    bool shellStarts = true;
    // What StartWithShellVerb was given.
    int calls = 0;
    std::wstring verb, program, parameters;
};

// CreateThread calls whose start routine is InstallWorkerThread.
struct WorkerStart {
    bool fail = false;
    int calls = 0;
    LPSECURITY_ATTRIBUTES security = nullptr;
    SIZE_T stackSize = 0;
    void* parameter = nullptr;
    DWORD flags = 0;
    LPDWORD threadId = nullptr;
    bool progressWindowShown = false;  // the front end's window was on screen at that moment
};

extern Pipeline pipeline;
extern Elevation elevation;
extern WorkerStart workerStart;
// Milliseconds from the performance counter: Wine's GetTickCount64 moves in steps of
// about 16 ms, too coarse for the worker's pause.
double NowMs();
// NowMs() when the stand-in InstallClient returned; 0 before. Read while it runs.
extern std::atomic<double> pipelineReturnedAt;

// Administrator, shell start accepted, workers start, pipeline fails without posting.
void Reset();

}  // namespace fake
