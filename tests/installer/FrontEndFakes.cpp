/*
 * Replaces the install pipeline, the two elevation calls and the start of the install worker with
 * fakes that follow a script and record what they were given, all in the globals of namespace
 * fake. A test fills the script, runs the front end, then reads the records; Reset brings back the
 * defaults between cases. The fake InstallClient sleeps and posts each scripted progress step, may
 * end the window's message loop, and stamps pipelineReturnedAt just before returning, the moment
 * the front-end timings are measured from.
 */
#include "tests/installer/FrontEndFakes.h"

#include "installer/Elevation.h"
#include "installer/InstallMessages.h"
#include "installer/InstallPipeline.h"
#include "installer/InstallerFrontEnd.h"
#include "tests/support/TestSupport.h"

namespace fake {

Pipeline pipeline;
Elevation elevation;
WorkerStart workerStart;
std::atomic<double> pipelineReturnedAt{0};

double NowMs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // For example, a count of 5,000,000 at 10,000,000 ticks per second gives 500.0 ms; only
    // differences between two calls mean anything.
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Reset()
{
    // Value-initialising restores each member's default, so one case's script and records can't
    // leak into the next.
    pipeline = {};
    elevation = {};
    workerStart = {};
    pipelineReturnedAt = 0;
}

}  // namespace fake

// ---- The pipeline ---------------------------------------------------------------------------

bool InstallClient(InstallJob& job)
{
    fake::Pipeline& script = fake::pipeline;
    ++script.calls;
    script.threadId = GetCurrentThreadId();
    script.windowPointer = job.window;
    script.windowAtStart = job.window ? *job.window : nullptr;
    script.windowVisibleAtStart = script.windowAtStart && IsWindowVisible(script.windowAtStart);
    script.progressWindowExisted =
        test::FindTopLevelWindow(L"VorlenInstallerProgressWindow", nullptr, GetCurrentProcessId()) != nullptr;
    script.silent = job.silent;
    for (const fake::Post& post : script.posts) {
        Sleep(post.delayMs);
        PostInstallProgress(job, post.percent, post.status);
    }
    // Quitting the window's loop from here lets a test end the loop while the pipeline still
    // reports its own result.
    if (script.quitLoop && job.window && *job.window) {
        PostThreadMessageW(GetWindowThreadProcessId(*job.window, nullptr), WM_QUIT, 0, 0);
    }
    if (!script.error.empty()) {
        job.error = script.error;
    }
    // Stamped last, after every post, so a measured gap covers only what happens after the
    // pipeline returns.
    fake::pipelineReturnedAt = fake::NowMs();
    return script.result;
}

// ---- Elevation --------------------------------------------------------------------------------

bool IsAdministrator()
{
    return fake::elevation.administrator;
}

bool StartWithShellVerb(const wchar_t* verb, const std::wstring& program, const wchar_t* parameters)
{
    fake::Elevation& elevation = fake::elevation;
    ++elevation.calls;
    // A null verb or parameter string is recorded as "(null)" so a test can tell it from an empty
    // one.
    elevation.verb = verb ? verb : L"(null)";
    elevation.program = program;
    elevation.parameters = parameters ? parameters : L"(null)";
    return elevation.shellStarts;
}

// ---- CreateThread -------------------------------------------------------------------------------
// Every CreateThread call in this program goes through its import slot __imp_CreateThread.
// Defining that slot here takes the place of kernel32's import entry at link time; other
// threads are started by the real CreateThread, looked up at run time.

namespace {

HANDLE WINAPI SteerableCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                    LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    // Resolved once from kernel32 at run time, since the import slot now points to this function.
    static const auto realCreateThread =
        test::RealKernel32Function<decltype(&SteerableCreateThread)>("CreateThread");
    // Only starts of the install worker are recorded or refused; InstallerRun's thread and all
    // others pass straight through.
    if (start == InstallWorkerThread) {
        fake::WorkerStart& seen = fake::workerStart;
        ++seen.calls;
        seen.security = security;
        seen.stackSize = stackSize;
        seen.parameter = parameter;
        seen.flags = flags;
        seen.threadId = threadId;
        const HWND window =
            test::FindTopLevelWindow(L"VorlenInstallerProgressWindow", nullptr, GetCurrentProcessId());
        seen.progressWindowShown = window && IsWindowVisible(window);
        // A refused start returns null with a last error set, as a failed CreateThread would, so
        // the front end must report that the worker could not start.
        if (seen.fail) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return realCreateThread(security, stackSize, start, parameter, flags, threadId);
}

}  // namespace

extern "C" {
decltype(&SteerableCreateThread) __imp_CreateThread = SteerableCreateThread;
}
