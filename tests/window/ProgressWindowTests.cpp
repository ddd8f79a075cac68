// The progress window as a user sees it, for real on the bench's display: class, geometry,
// controls, texts, the bar's colour, the percentages, closing attempts and the done mark.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "installer/InstallMessages.h"
#include "installer/ProgressWindow.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr wchar_t ClassName[] = L"VorlenInstallerProgressWindow";
constexpr wchar_t Preparing[] = L"Preparing installation...";
constexpr wchar_t Hint[] = L"Please keep this window open while Vorlen is installing.";
constexpr DWORD SettleMs = 150;  // long enough for the window and its controls to paint

// Converts the child's screen rectangle into its parent's client coordinates. The RECT is passed
// as two POINTs, so both corners are mapped in one call. With the client origin at screen (100,
// 200), a child at screen (124, 225) gives left 24, top 25.
RECT RectInParent(HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Matches case-insensitively (the TRUE argument), because window class names are compared without
// regard to case. Both lengths come from the terminators (-1), so "static" equals "Static".
bool SameText(const std::wstring& a, const wchar_t* b)
{
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Walks only the direct children, from the top of the z-order down through GW_HWNDNEXT, until
// GetWindow returns null. A window without children gives an empty vector.
std::vector<HWND> ChildrenInZOrder(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// What a user can see of the window, to show that an action changed nothing.
struct Shown {
    std::wstring status, percent;
    LRESULT position;
    RECT frame;
    bool visible;
    // All five parts must match. The frames are compared with EqualRect because RECT has no
    // operator==.
    bool operator==(const Shown& other) const
    {
        return status == other.status && percent == other.percent && position == other.position &&
               EqualRect(&frame, &other.frame) && visible == other.visible;
    }
};

// The frame is left empty in the brace list and filled afterwards, in screen coordinates, so
// moving or resizing the window shows up as a difference.
Shown WhatIsShown(const ProgressWindow& window)
{
    Shown shown{test::WindowText(window.statusLabel), test::WindowText(window.percentLabel),
                SendMessageW(window.progressBar, PBM_GETPOS, 0, 0), {}, IsWindowVisible(window.hwnd) != FALSE};
    GetWindowRect(window.hwnd, &shown.frame);
    return shown;
}

class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // If creation fails, ASSERT_TRUE ends SetUp and gtest skips the test body. TearDown still
        // runs, which is why it checks hwnd before destroying.
        ASSERT_TRUE(CreateProgressWindow(window));
        test::PumpMessages(SettleMs);
    }
    void TearDown() override
    {
        if (window.hwnd) {
            // Destroying the top-level window also destroys its child controls.
            DestroyWindow(window.hwnd);
        }
    }
    void Post(WPARAM percent, const wchar_t* status)
    {
        // The message is posted, so the pump that follows delivers it on this thread. The status
        // pointer travels as lParam and must stay valid until then, which string literals do.
        PostMessageW(window.hwnd, WM_INSTALL_PROGRESS, percent, reinterpret_cast<LPARAM>(status));
        test::PumpMessages(SettleMs);
    }
    ProgressWindow window;
};

TEST_F(ProgressWindowTest, ShowsTheWindowAsCreated)
{
    ASSERT_NE(window.hwnd, nullptr);
    EXPECT_EQ(test::WindowClass(window.hwnd), ClassName);
    EXPECT_EQ(test::WindowText(window.hwnd), L"Installing Vorlen");
    EXPECT_TRUE(IsWindowVisible(window.hwnd));
    EXPECT_EQ(GetParent(window.hwnd), nullptr);
    EXPECT_EQ(GetWindow(window.hwnd, GW_OWNER), nullptr);
    EXPECT_EQ(GetMenu(window.hwnd), nullptr);
    // Windows adds WS_CLIPSIBLINGS to every top-level window and WS_EX_WINDOWEDGE to one
    // with a dialog frame; WS_VISIBLE comes from ShowWindow.
    EXPECT_EQ(GetWindowLongPtrW(window.hwnd, GWL_STYLE), WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPSIBLINGS);
    EXPECT_EQ(GetWindowLongPtrW(window.hwnd, GWL_EXSTYLE), WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE);
    RECT frame = {};
    GetWindowRect(window.hwnd, &frame);
    // GetWindowRect measures the whole window, caption and borders included, so 510 by 180 is the
    // outer size, not the client area.
    EXPECT_EQ(frame.right - frame.left, 510);
    EXPECT_EQ(frame.bottom - frame.top, 180);
    EXPECT_FALSE(window.finished);
    EXPECT_FALSE(window.succeeded);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    // The class is looked up under the executable's instance, so it must have been registered with
    // that handle.
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), ClassName, &windowClass));
    EXPECT_EQ(windowClass.style, 0u);
    EXPECT_EQ(windowClass.lpfnWndProc, &ProgressWindowProc);
    EXPECT_EQ(windowClass.cbClsExtra, 0);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
    EXPECT_EQ(windowClass.hIcon, nullptr);
    EXPECT_EQ(windowClass.hIconSm, nullptr);
    EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    // COLOR_WINDOW + 1 is how Win32 names a system colour as a class background brush.
    EXPECT_EQ(windowClass.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    EXPECT_EQ(windowClass.lpszMenuName, nullptr);

    struct Child {
        HWND stored;  // null: the hint, which the record does not keep
        const wchar_t* className;
        const wchar_t* text;
        LONG_PTR style;
        LONG_PTR exStyle;
        RECT rect;  // left, top, right, bottom in the window's client area
    };
    // Created with extended style 0; the progress control gives itself WS_EX_STATICEDGE.
    const Child expected[] = {
        {window.statusLabel, L"Static", Preparing, WS_CHILD | WS_VISIBLE, 0, {24, 25, 404, 49}},
        {window.percentLabel, L"Static", L"0%", WS_CHILD | WS_VISIBLE | SS_RIGHT, 0, {414, 25, 484, 49}},
        {window.progressBar, L"msctls_progress32", L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, WS_EX_STATICEDGE,
         {24, 62, 484, 88}},
        {nullptr, L"Static", Hint, WS_CHILD | WS_VISIBLE, 0, {24, 108, 484, 132}},
    };
    // Created in table order, so they stand in that order among the siblings.
    const std::vector<HWND> children = ChildrenInZOrder(window.hwnd);
    // Exactly four direct children are required. An extra or missing control stops the test here,
    // before the loop indexes the table.
    ASSERT_EQ(children.size(), std::size(expected));
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i + 1);
        const HWND child = children[i];
        // The hint has no stored handle, so only its place in the z-order ties it to its table
        // row.
        if (expected[i].stored) {
            EXPECT_EQ(child, expected[i].stored);
        }
        EXPECT_TRUE(SameText(test::WindowClass(child), expected[i].className)) << test::ToUtf8(test::WindowClass(child));
        EXPECT_EQ(test::WindowText(child), expected[i].text);
        EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE), expected[i].style);
        EXPECT_EQ(GetWindowLongPtrW(child, GWL_EXSTYLE), expected[i].exStyle);
        EXPECT_EQ(GetDlgCtrlID(child), 0);
        const RECT rect = RectInParent(child);
        EXPECT_TRUE(EqualRect(&rect, &expected[i].rect))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        EXPECT_EQ(SendMessageW(child, WM_GETFONT, 0, 0), 0) << "no font is ever set";
    }

    // The range starts at -1, so a reply that left it untouched cannot pass as 0 to 100.
    PBRANGE range = {-1, -1};
    // With FALSE the return value is the high limit; both limits are written into range either
    // way.
    SendMessageW(window.progressBar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageW(window.progressBar, PBM_GETPOS, 0, 0), 0);
    test::SaveScreenshot(L"progress-window-0-percent");
}

TEST_F(ProgressWindowTest, FillsTheBarInTheProductBlue)
{
    Post(50, L"Installing Vorlen files...");
    RECT bar = {};
    GetWindowRect(window.progressBar, &bar);
    // Samples the bar's middle row at a quarter and at three quarters of its width. For a bar 460
    // pixels wide (484 minus 24), the points lie 115 and 345 pixels from its left edge. At 50% the
    // first is inside the filled part and the second outside it.
    const int middle = (bar.top + bar.bottom) / 2;
    const int width = bar.right - bar.left;
    // The screenshot is taken before the pixel checks, so a failing colour can still be inspected.
    test::SaveScreenshot(L"progress-window-mid-way");
    EXPECT_EQ(test::ScreenPixel(bar.left + width / 4, middle), RGB(37, 99, 235));
    EXPECT_NE(test::ScreenPixel(bar.left + width * 3 / 4, middle), RGB(37, 99, 235)) << "only half is filled";
}

TEST_F(ProgressWindowTest, ShowsEachPostedPercentageClampedTo0Through100)
{
    struct Case {
        WPARAM wParam;
        const wchar_t* status;
        const wchar_t* percentText;
        LRESULT position;
        const wchar_t* statusShown;
    };
    // The cases expect wParam to be read as a signed 32-bit value. -5, 0x80000000 and all bits set
    // are negative and show 0. 150 shows 100. The high half of (1 << 32) | 42 is dropped, leaving
    // 42. A null status shows as an empty label.
    const Case cases[] = {
        {7, L"Downloading Vorlen client...", L"7%", 7, L"Downloading Vorlen client..."},
        {150, L"Over the top", L"100%", 100, L"Over the top"},
        {static_cast<WPARAM>(-5), L"Below zero", L"0%", 0, L"Below zero"},
        {100, L"Vorlen is ready to play.", L"100%", 100, L"Vorlen is ready to play."},
        {~WPARAM{0}, L"All bits set", L"0%", 0, L"All bits set"},
        {0x80000000u, L"Low half negative", L"0%", 0, L"Low half negative"},
        {(WPARAM{1} << 32) | 42, L"High half ignored", L"42%", 42, L"High half ignored"},
        {63, nullptr, L"63%", 63, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wParam 0x" << std::hex << c.wParam);
        // All cases post to the same window, so each starts from the previous case's texts. The
        // null-status case therefore proves the label is cleared rather than kept.
        Post(c.wParam, c.status);
        EXPECT_EQ(test::WindowText(window.percentLabel), c.percentText);
        EXPECT_EQ(SendMessageW(window.progressBar, PBM_GETPOS, 0, 0), c.position);
        EXPECT_EQ(test::WindowText(window.statusLabel), c.statusShown);
    }
}

// Counts the WM_CLOSE messages that reach the window procedure, to prove that each way of
// closing really got there.
int closeMessages = 0;
// Null outside the closing test, so the hook counts nothing for other windows.
HWND watchedWindow = nullptr;

// A WH_CALLWNDPROC hook sees only sent messages, before the window procedure runs. The count rises
// only when WM_CLOSE is sent to the window, as the system does when it turns SC_CLOSE into
// WM_CLOSE. Every message is passed on with CallNextHookEx.
LRESULT CALLBACK CountCloseMessages(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Short-circuiting means the message is read only when code is HC_ACTION.
    if (code == HC_ACTION && message->hwnd == watchedWindow && message->message == WM_CLOSE) {
        ++closeMessages;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Alt down, F4 down, F4 up and Alt up go in one SendInput call, so no other input is inserted
// between them. The keys reach whichever window has the foreground.
void PressAltF4()
{
    INPUT keys[4] = {};
    const WORD sequence[4][2] = {{VK_MENU, 0}, {VK_F4, 0}, {VK_F4, KEYEVENTF_KEYUP}, {VK_MENU, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i][0];
        keys[i].ki.dwFlags = sequence[i][1];
    }
    SendInput(4, keys, sizeof keys[0]);
}

TEST_F(ProgressWindowTest, StaysOpenAndUnchangedWhateverTriesToCloseIt)
{
    Post(33, L"Installing Vorlen files...");
    // The hook is set for this thread only, with no module handle, so it sees messages sent to
    // this thread's windows.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountCloseMessages, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    watchedWindow = window.hwnd;

    struct Attempt {
        const char* name;
        void (*close)(HWND);
    };
    const Attempt attempts[] = {
        {"WM_CLOSE", [](HWND hwnd) { SendMessageW(hwnd, WM_CLOSE, 0, 0); }},
        {"Close on the window menu", [](HWND hwnd) { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4",
         [](HWND hwnd) {
             // The synthetic keys reach the window only if it is in the foreground with focus,
             // which these two calls ask for.
             SetForegroundWindow(hwnd);
             SetFocus(hwnd);
             PressAltF4();
         }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        const Shown before = WhatIsShown(window);
        const int closesBefore = closeMessages;
        attempt.close(window.hwnd);
        // quit holds what the pump reports. It is expected false: no closing attempt may ask the
        // loop to end.
        const bool quit = test::PumpMessages(SettleMs);
        EXPECT_EQ(closeMessages, closesBefore + 1) << "the attempt did not reach the window";
        // An ASSERT, because with the window gone the following reads and the later attempts would
        // mean nothing.
        ASSERT_TRUE(IsWindow(window.hwnd));
        EXPECT_TRUE(WhatIsShown(window) == before);
        EXPECT_FALSE(window.finished);
        EXPECT_FALSE(quit);
    }
    UnhookWindowsHookEx(hook);
    watchedWindow = nullptr;
}

TEST_F(ProgressWindowTest, RecordsTheWorkersEndFromInstallDone)
{
    struct Case {
        WPARAM wParam;
        bool succeeded;
    };
    // Any nonzero wParam, including one with only the high half set, counts as success; only 0
    // counts as failure.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {WPARAM{1} << 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wParam 0x" << std::hex << c.wParam);
        // The window never resets the mark; the test does, to ask again with one window.
        window.finished = false;
        // succeeded starts opposite to the expected value, so a message that leaves it alone fails
        // the check.
        window.succeeded = !c.succeeded;
        const Shown before = WhatIsShown(window);
        PostMessageW(window.hwnd, WM_INSTALL_DONE, c.wParam, 0);
        const bool quit = test::PumpMessages(SettleMs);
        EXPECT_TRUE(window.finished);
        EXPECT_EQ(window.succeeded, c.succeeded);
        // Only the record changes: the window stays with its values and asks nobody to quit.
        EXPECT_TRUE(IsWindow(window.hwnd));
        EXPECT_TRUE(WhatIsShown(window) == before);
        EXPECT_FALSE(quit);
    }
}

// Both windows share the one registered class. The test expects each message to update only the
// record of the window it was sent to.
TEST(ProgressWindow, ASecondWindowInTheProcessHasItsOwnRecord)
{
    ProgressWindow first, second;
    ASSERT_TRUE(CreateProgressWindow(first));
    ASSERT_TRUE(CreateProgressWindow(second)) << "the class exists already";
    ASSERT_NE(first.hwnd, second.hwnd);
    PostMessageW(second.hwnd, WM_INSTALL_PROGRESS, 60, reinterpret_cast<LPARAM>(L"Second"));
    // Progress goes to the second window and done to the first, so a shared record would show up
    // as crossed results.
    PostMessageW(first.hwnd, WM_INSTALL_DONE, 1, 0);
    test::PumpMessages(SettleMs);
    EXPECT_EQ(test::WindowText(second.percentLabel), L"60%");
    EXPECT_EQ(test::WindowText(first.percentLabel), L"0%");
    EXPECT_TRUE(first.finished);
    EXPECT_FALSE(second.finished);
    // There is no fixture here, so both windows are destroyed by hand.
    DestroyWindow(first.hwnd);
    DestroyWindow(second.hwnd);
}

TEST_F(ProgressWindowTest, UpdateDoesNothingWithoutAWindowHandle)
{
    // Only hwnd counts: the child handles still point at live controls.
    ProgressWindow withoutHandle = window;
    withoutHandle.hwnd = nullptr;
    // Had the update used the copied child handles, the real labels would change. They must still
    // show the texts from creation.
    UpdateProgressWindow(withoutHandle, 80, L"Should not appear");
    test::PumpMessages(SettleMs);
    EXPECT_EQ(test::WindowText(window.statusLabel), Preparing);
    EXPECT_EQ(test::WindowText(window.percentLabel), L"0%");
    EXPECT_EQ(SendMessageW(window.progressBar, PBM_GETPOS, 0, 0), 0);
}

}  // namespace
