// The installer front end with its real progress window and real message boxes, driven by
// the stand-ins of FrontEndFakes.h. RunInstaller runs on a thread of its own, as it would
// on the program's main thread, while the test thread watches the screen and answers the
// boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Handles.h"
#include "common/Settings.h"
#include "installer/InstallMessages.h"
#include "installer/InstallPipeline.h"
#include "installer/InstallerFrontEnd.h"
#include "tests/installer/FrontEndFakes.h"
#include "tests/support/TestSupport.h"

namespace {

// The progress window's class name, by which the tests find it among this process's windows.
constexpr wchar_t ProgressClass[] = L"VorlenInstallerProgressWindow";
constexpr wchar_t NotFinished[] = L"Vorlen installation did not finish.";
// Milliseconds any wait for a window, box or thread may take.
constexpr DWORD Patience = 10000;
// The pause in milliseconds the worker makes after a successful pipeline before the window goes;
// failures must take the window down at least 100 ms sooner.
constexpr double FinalPause = 400;

HWND FindProgressWindow()
{
    return test::FindTopLevelWindow(ProgressClass, nullptr, GetCurrentProcessId());
}

std::wstring OwnPath()
{
    // The running test executable's path, which the elevation fake must receive as the program to
    // restart.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// One call of RunInstaller on a thread of its own.
class InstallerRun {
public:
    explicit InstallerRun(bool silent, bool elevatedCopy = false) : silent_(silent), elevatedCopy_(elevatedCopy)
    {
        // Started by the real CreateThread with a 1 MiB stack reservation; silent_ and
        // elevatedCopy_ are set before Run can read them, and threadId is kept to compare with the
        // thread the pipeline ran on.
        thread_.reset(CreateThread(nullptr, 1 << 20, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId));
    }
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;
    // A box that no test expected would keep the thread waiting: answer it.
    ~InstallerRun()
    {
        // Polls in 100 ms steps; "#32770" is the dialog class, so any box of this process gets
        // answered.
        while (!Ended(100)) {
            if (const HWND box = test::FindTopLevelWindow(L"#32770", nullptr, GetCurrentProcessId())) {
                test::PressOk(box);
            }
        }
    }
    bool Ended(DWORD timeoutMs) const { return WaitForSingleObject(thread_.get(), timeoutMs) == WAIT_OBJECT_0; }

    // Written by the run thread before it ends; reading it after Ended is ordered by the wait on
    // the thread handle.
    bool result = false;  // RunInstaller's, once Ended
    DWORD threadId = 0;

private:
    static DWORD WINAPI Run(void* parameter)
    {
        auto& run = *static_cast<InstallerRun*>(parameter);
        run.result = RunInstaller(run.silent_, run.elevatedCopy_);
        return 0;
    }
    bool silent_;
    bool elevatedCopy_;
    UniqueHandle thread_;
};

// A message box of this process as the user met it, answered with OK.
struct SeenBox {
    bool shown = false;
    std::wstring text;
    test::BoxIcon icon = test::BoxIcon::None;
    std::vector<std::wstring> buttons;
    HWND owner = nullptr;
    // Starts true so a box that was never seen can't pass the check that the window had gone.
    bool progressWindowPresent = true;
};

SeenBox AnswerBox(const std::wstring& screenshotName)
{
    SeenBox seen;
    const HWND box = test::WaitForMessageBox(ProductName, Patience, GetCurrentProcessId());
    if (!box) {
        return seen;
    }
    seen.shown = true;
    seen.progressWindowPresent = FindProgressWindow() != nullptr;
    seen.text = test::MessageBoxText(box);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.buttons = test::MessageBoxButtons(box);
    // The icon is polled for up to 2 seconds, since a box found early may not show it yet; the
    // lambda stores each reading in seen.icon.
    test::WaitUntil([&] { return (seen.icon = test::MessageBoxIcon(box)) != test::BoxIcon::None; }, 2000);
    // Taken before OK is pressed, so the screenshot shows the box as the user met it.
    test::SaveScreenshot(screenshotName);
    test::PressOk(box);
    return seen;
}

void ExpectBox(const SeenBox& box, const std::wstring& text, test::BoxIcon icon)
{
    // A missing box ends the check here, so its empty fields add no further failures.
    ASSERT_TRUE(box.shown) << "no box captioned Vorlen";
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, icon);
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_FALSE(box.progressWindowPresent) << "the box came while the progress window existed";
}

// Milliseconds from the pipeline's return until the progress window began to go.
double WatchWindowGo(HWND window)
{
    // First waits for the pipeline's stamp, then for the window to be destroyed or hidden; e.g. a
    // return at 1000.0 ms and a hidden window at 1412.5 ms give 412.5, enough for the 400 ms
    // pause.
    test::WaitUntil([] { return fake::pipelineReturnedAt != 0; }, Patience, 1);
    test::WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, Patience, 1);
    return fake::NowMs() - fake::pipelineReturnedAt;
}

std::vector<std::wstring> ChildTexts(HWND window)
{
    std::vector<std::wstring> texts;
    for (HWND child : test::ChildWindows(window)) {
        texts.push_back(test::WindowText(child));
    }
    return texts;
}

bool Contains(const std::vector<std::wstring>& texts, const wchar_t* text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class FrontEnd : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(FrontEnd, ShowsTheWindowWhileThePipelineRunsThenTheInstalledBox)
{
    // Three posts, 250 ms in all, ending at 100% with the final status the window must still show
    // during the pause.
    fake::pipeline.posts = {{50, 1, L"Preparing installation..."},
                            {100, 40, L"Downloading Vorlen client..."},
                            {100, 100, L"Vorlen is ready to play."}};
    fake::pipeline.result = true;
    InstallerRun run(false);

    const HWND window = test::WaitForTopLevelWindow(ProgressClass, nullptr, Patience, GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test::WindowText(window), L"Installing Vorlen");
    ASSERT_TRUE(test::WaitUntil([] { return fake::pipelineReturnedAt != 0; }, Patience, 1));
    // Half-way through the pause the window still shows the last post.
    Sleep(200);
    EXPECT_TRUE(IsWindowVisible(window));
    const std::vector<std::wstring> shown = ChildTexts(window);
    EXPECT_TRUE(Contains(shown, L"100%"));
    EXPECT_TRUE(Contains(shown, L"Vorlen is ready to play."));
    // The window may go only once the 400 ms pause has passed since the pipeline returned.
    EXPECT_GE(WatchWindowGo(window), FinalPause);

    ExpectBox(AnswerBox(L"box-installed"),
              L"Vorlen is installed. Log in at " + std::wstring(WebHost) + L" and press Play.",
              test::BoxIcon::Information);
    ASSERT_TRUE(run.Ended(Patience));
    EXPECT_TRUE(run.result);

    // The worker ran the pipeline with the window form of the job.
    EXPECT_EQ(fake::pipeline.calls, 1);
    // The pipeline ran on a worker, not on RunInstaller's thread; the worker got all-default
    // CreateThread arguments and no thread id pointer, and no elevation was asked for because the
    // fake reports an administrator.
    EXPECT_NE(fake::pipeline.threadId, run.threadId);
    EXPECT_NE(fake::pipeline.windowPointer, nullptr);
    EXPECT_EQ(fake::pipeline.windowAtStart, window);
    EXPECT_TRUE(fake::pipeline.windowVisibleAtStart);
    EXPECT_FALSE(fake::pipeline.silent);
    EXPECT_EQ(fake::workerStart.calls, 1);
    EXPECT_EQ(fake::workerStart.security, nullptr);
    EXPECT_EQ(fake::workerStart.stackSize, 0u);
    EXPECT_EQ(fake::workerStart.flags, 0u);
    EXPECT_EQ(fake::workerStart.threadId, nullptr);
    EXPECT_EQ(fake::elevation.calls, 0);
}

TEST_F(FrontEnd, ShowsTheFailureAfterTheWindowIsGone)
{
    struct Case {
        const char* name;
        bool pipelineResult;
        const wchar_t* error;
        bool quitLoop;
        const wchar_t* boxText;
        bool windowStaysForThePause;  // the front end waits for the worker's pause
        const wchar_t* screenshot;
    };
    // Only a quit loop with a successful pipeline keeps the window through the pause; any failure
    // lets the window go at once, and a failure without a message falls back to NotFinished.
    const Case cases[] = {
        {"pipeline fails with its message", false, L"Could not register the Vorlen Play protocol.", false,
         L"Could not register the Vorlen Play protocol.", false, L"box-pipeline-failed"},
        {"pipeline fails without a message", false, L"", false, NotFinished, false, L"box-did-not-finish"},
        {"loop quits, pipeline succeeds", true, L"", true, NotFinished, true, L"box-loop-quit"},
        {"loop quits, pipeline fails with its message", false,
         L"Could not unpack client.zip. Windows PowerShell 5 or newer is required.", true,
         L"Could not unpack client.zip. Windows PowerShell 5 or newer is required.", false,
         L"box-loop-quit-pipeline-failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        // One post 100 ms in, so the window exists and shows progress before the pipeline returns.
        fake::pipeline.posts = {{100, 30, L"Downloading Vorlen client..."}};
        fake::pipeline.result = c.pipelineResult;
        fake::pipeline.error = c.error;
        fake::pipeline.quitLoop = c.quitLoop;
        InstallerRun run(false);

        const HWND window = test::WaitForTopLevelWindow(ProgressClass, nullptr, Patience, GetCurrentProcessId());
        ASSERT_NE(window, nullptr);
        const double gone = WatchWindowGo(window);
        if (c.windowStaysForThePause) {
            EXPECT_GE(gone, FinalPause);
        } else {
            // A failure must take the window down at least 100 ms before the 400 ms pause would
            // end.
            EXPECT_LT(gone, FinalPause - 100) << "no pause after a failure";
        }
        ExpectBox(AnswerBox(c.screenshot), c.boxText, test::BoxIcon::Error);
        ASSERT_TRUE(run.Ended(Patience));
        EXPECT_FALSE(run.result);
        EXPECT_EQ(fake::pipeline.calls, 1);
    }
}

TEST_F(FrontEnd, SilentRunCallsThePipelineOnItsOwnThreadAndShowsNothing)
{
    // The same error text is set in both cases, yet no box may appear: the run must end on its own
    // within Patience.
    for (const bool pipelineResult : {true, false}) {
        SCOPED_TRACE(pipelineResult ? "pipeline succeeds" : "pipeline fails");
        fake::Reset();
        fake::pipeline.result = pipelineResult;
        fake::pipeline.error = L"Cannot create the Vorlen install directory.";
        InstallerRun run(true);
        ASSERT_TRUE(run.Ended(Patience)) << "a box is waiting";
        EXPECT_EQ(run.result, pipelineResult);
        EXPECT_EQ(fake::pipeline.calls, 1);
        // Silent runs call the pipeline on RunInstaller's own thread, with no window pointer and
        // no worker.
        EXPECT_EQ(fake::pipeline.threadId, run.threadId);
        EXPECT_EQ(fake::pipeline.windowPointer, nullptr);
        EXPECT_TRUE(fake::pipeline.silent);
        EXPECT_FALSE(fake::pipeline.progressWindowExisted);
        EXPECT_EQ(fake::workerStart.calls, 0);
    }
}

TEST_F(FrontEnd, WithoutAdministratorRightsAsksTheShellForAnElevatedCopyOnce)
{
    struct Case {
        const char* name;
        bool silent;
        bool elevatedCopy;
        bool shellStarts;
        int relaunches;
        bool permissionBox;
        bool result;
    };
    // The shell is asked at most once; a box appears only when a shown run's request was refused
    // or the elevated copy is still no administrator. The run succeeds only when the shell
    // accepted a first request, and the pipeline never runs without administrator rights.
    const Case cases[] = {
        {"accepted", false, false, true, 1, false, true},
        {"accepted, silent", true, false, true, 1, false, true},
        {"refused", false, false, false, 1, true, false},
        {"refused, silent", true, false, false, 1, false, false},
        // The copy the shell started is still no administrator: no second copy.
        {"elevated copy", false, true, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        fake::elevation.administrator = false;
        fake::elevation.shellStarts = c.shellStarts;
        InstallerRun run(c.silent, c.elevatedCopy);
        if (c.permissionBox) {
            ExpectBox(AnswerBox(L"box-permission-required"),
                      L"Administrator permission is required to configure the Vorlen client hosts file.",
                      test::BoxIcon::Error);
        }
        ASSERT_TRUE(run.Ended(Patience)) << "a box is waiting";
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(fake::elevation.calls, c.relaunches);
        if (c.relaunches > 0) {
            // "--silent" is never passed on.
            EXPECT_EQ(fake::elevation.verb, L"runas");
            EXPECT_EQ(fake::elevation.program, OwnPath());
            EXPECT_EQ(fake::elevation.parameters, L"--elevated");
        }
        EXPECT_EQ(fake::pipeline.calls, 0);
        EXPECT_EQ(fake::workerStart.calls, 0);
    }
}

// Stands in for the window class when it is registered first: refuses every window.
LRESULT CALLBACK RefuseWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning FALSE from WM_NCCREATE makes CreateWindowExW fail and return null.
    return message == WM_NCCREATE ? FALSE : DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(FrontEnd, TellsWhenTheWindowCannotBeCreated)
{
    // The front end tolerates a class that exists already, so one that refuses its windows
    // makes CreateWindowExW fail. Earlier tests may have registered the real one.
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Removing any real class first lets the refusing one register under the same name; it is
    // removed again at the end so later tests register the real class.
    UnregisterClassW(ProgressClass, instance);
    WNDCLASSEXW refusing = {};
    refusing.cbSize = sizeof refusing;
    refusing.lpfnWndProc = RefuseWindow;
    refusing.hInstance = instance;
    refusing.lpszClassName = ProgressClass;
    ASSERT_TRUE(RegisterClassExW(&refusing));

    InstallerRun run(false);
    ExpectBox(AnswerBox(L"box-window-failed"), L"Could not create the Vorlen installation window.",
              test::BoxIcon::Error);
    ASSERT_TRUE(run.Ended(Patience));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(fake::workerStart.calls, 0);
    EXPECT_EQ(fake::pipeline.calls, 0);
    UnregisterClassW(ProgressClass, instance);
}

TEST_F(FrontEnd, DestroysTheWindowBeforeTellingThatTheWorkerCannotStart)
{
    // The fake refuses only the worker's start, which comes after the front end has shown its
    // window.
    fake::workerStart.fail = true;
    InstallerRun run(false);
    ExpectBox(AnswerBox(L"box-worker-failed"), L"Could not start the Vorlen installation worker.",
              test::BoxIcon::Error);
    ASSERT_TRUE(run.Ended(Patience));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(fake::workerStart.calls, 1);
    // The window was on screen when the start was refused, and ExpectBox shows it was destroyed
    // before the box appeared.
    EXPECT_TRUE(fake::workerStart.progressWindowShown);
    EXPECT_EQ(fake::pipeline.calls, 0);
}

TEST_F(FrontEnd, WorkerStoresTheResultPausesAfterSuccessAndPostsDone)
{
    // None means no window pointer in the job, NullHandle a pointer to a null handle, Live a
    // pointer to a real window.
    enum class Window { None, NullHandle, Live };
    struct Case {
        const char* name;
        bool pipelineResult;
        Window window;
        bool pause;
        bool posted;
    };
    // The pause follows success whenever the job has a window pointer, even to a null handle;
    // WM_INSTALL_DONE is posted only to a live handle.
    const Case cases[] = {
        {"success with a window", true, Window::Live, true, true},
        {"failure with a window", false, Window::Live, false, true},
        {"success without a window", true, Window::None, false, false},
        {"failure without a window", false, Window::None, false, false},
        {"success, window handle still null", true, Window::NullHandle, true, false},
    };
    // A message-only window of this thread stands for the progress window.
    const HWND target = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        fake::pipeline.result = c.pipelineResult;
        HWND handle = c.window == Window::Live ? target : nullptr;
        InstallJob job;
        job.window = c.window == Window::None ? nullptr : &handle;
        job.silent = c.window == Window::None;

        const double start = fake::NowMs();
        // The worker procedure runs directly on the test thread, so the elapsed time is its own: a
        // success with a window must take at least 400 ms, any case without a pause under 300.
        EXPECT_EQ(InstallWorkerThread(&job), 0u);
        const double elapsed = fake::NowMs() - start;
        EXPECT_EQ(job.succeeded, c.pipelineResult);
        if (c.pause) {
            EXPECT_GE(elapsed, FinalPause);
        } else {
            EXPECT_LT(elapsed, FinalPause - 100);
        }
        MSG message = {};
        // PM_REMOVE takes the message out, so a post from one case can't be counted in the next.
        const bool posted = PeekMessageW(&message, target, WM_INSTALL_DONE, WM_INSTALL_DONE, PM_REMOVE);
        EXPECT_EQ(posted, c.posted);
        if (posted) {
            // wParam carries the result as 1 or 0, and lParam stays 0.
            EXPECT_EQ(message.wParam, c.pipelineResult ? 1u : 0u);
            EXPECT_EQ(message.lParam, 0);
        }
    }
    DestroyWindow(target);
}

}  // namespace
