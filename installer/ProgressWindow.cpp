/*
 * Builds and drives the installer's progress window on the thread that creates it.
 * CreateProgressWindow hands the caller's ProgressWindow record to CreateWindowExW,
 * ProgressWindowProc attaches it at WM_NCCREATE and fills in the child handles at WM_CREATE. The
 * worker's posted WM_INSTALL_PROGRESS messages reach UpdateProgressWindow. WM_INSTALL_DONE sets
 * the finished and succeeded flags that the front end's message loop watches.
 */
#include "installer/ProgressWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "installer/InstallMessages.h"

namespace {

constexpr wchar_t ClassName[] = L"VorlenInstallerProgressWindow";
constexpr wchar_t Title[] = L"Installing Vorlen";
constexpr wchar_t InitialPercent[] = L"0%";
constexpr wchar_t Hint[] = L"Please keep this window open while Vorlen is installing.";

constexpr int WindowWidth = 510;  // outer size, frame included
constexpr int WindowHeight = 180;
constexpr COLORREF BarColour = RGB(37, 99, 235);

struct ChildPlace {
    int x, y, width, height;
};
// Pixels within the client area. The status and percent labels share one row, 10 pixels apart (24
// + 380 = 404, next at 414), and the bar and hint span the same 24 to 484 as that row.
constexpr ChildPlace StatusPlace{24, 25, 380, 24};
constexpr ChildPlace PercentPlace{414, 25, 70, 24};
constexpr ChildPlace BarPlace{24, 62, 460, 26};
constexpr ChildPlace HintPlace{24, 108, 460, 24};

// Out-of-range values are pinned rather than rejected: 150 shows as 100, -5 as 0.
int ClampPercent(int percent)
{
    return std::clamp(percent, 0, 100);
}

// "0%" to "100%": decimal digits without sign, leading zeros or blanks.
std::wstring PercentText(int clampedPercent)
{
    return std::to_wstring(clampedPercent) + L"%";
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, const ChildPlace& place)
{
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, place.x, place.y, place.width,
                           place.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// No font is set on any control: they keep the one Windows gives them.
LRESULT OnCreate(ProgressWindow& window, HWND hwnd)
{
    window.statusLabel = CreateChild(hwnd, WC_STATICW, PreparingStatus, 0, StatusPlace);
    window.percentLabel = CreateChild(hwnd, WC_STATICW, InitialPercent, SS_RIGHT, PercentPlace);
    window.progressBar = CreateChild(hwnd, PROGRESS_CLASSW, nullptr, PBS_SMOOTH, BarPlace);
    // This range matches ClampPercent, so the bar position equals the shown percentage.
    SendMessageW(window.progressBar, PBM_SETRANGE32, 0, 100);
    // Takes effect only in the classic, unthemed controls: the program has no manifest.
    SendMessageW(window.progressBar, PBM_SETBARCOLOR, 0, BarColour);
    // The hint's handle is not kept because its text never changes.
    CreateChild(hwnd, WC_STATICW, Hint, 0, HintPlace);
    return 0;
}

LRESULT OnInstallProgress(ProgressWindow& window, WPARAM wParam, LPARAM lParam)
{
    // Senders pass only static texts; a missing one shows as an empty status.
    const auto* status = reinterpret_cast<const wchar_t*>(lParam);
    // Only the low 32 bits of wParam count, read as signed: 0xFFFFFFFF becomes -1 and shows as 0%.
    UpdateProgressWindow(window, static_cast<int>(static_cast<DWORD>(wParam)), status ? status : L"");
    return 0;
}

LRESULT OnInstallDone(ProgressWindow& window, WPARAM wParam)
{
    // RunMessageLoop checks this flag after each dispatched message and stops. The front end reads
    // succeeded only after joining the worker.
    window.finished = true;
    window.succeeded = wParam != 0;
    return 0;
}

}  // namespace

bool CreateProgressWindow(ProgressWindow& window)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ProgressWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = ClassName;
    // A second window in the same process finds the class registered already.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }

    // The address of window goes in as the creation parameter that ProgressWindowProc stores, so
    // the record must outlive the window. Caption and system menu only: no sizing border, minimize
    // or maximize button.
    window.hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, ClassName, Title, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                  CW_USEDEFAULT, WindowWidth, WindowHeight, nullptr, nullptr, instance, &window);
    if (!window.hwnd) {
        return false;
    }
    ShowWindow(window.hwnd, SW_SHOWNORMAL);
    UpdateWindow(window.hwnd);
    // The bar and percent label get their first values through the same path as every later
    // update.
    UpdateProgressWindow(window, 0, PreparingStatus);
    return true;
}

LRESULT CALLBACK ProgressWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until the WM_NCCREATE branch below has stored the record.
    auto* window = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Some messages (WM_GETMINMAXINFO) arrive before WM_NCCREATE has attached the record.
    if (!window) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate(*window, hwnd);
    case WM_INSTALL_PROGRESS:
        return OnInstallProgress(*window, wParam, lParam);
    case WM_INSTALL_DONE:
        return OnInstallDone(*window, wParam);
    case WM_CLOSE:
        // The close button, the window menu's Close and Alt+F4 all end here: the
        // installation cannot be cancelled.
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void UpdateProgressWindow(ProgressWindow& window, int percent, const std::wstring& status)
{
    // This holds after a failed creation or once the front end has discarded the window; updates
    // then fall away silently.
    if (!window.hwnd) {
        return;
    }
    const int shown = ClampPercent(percent);
    SendMessageW(window.progressBar, PBM_SETPOS, shown, 0);
    SetWindowTextW(window.statusLabel, status.c_str());
    SetWindowTextW(window.percentLabel, PercentText(shown).c_str());
    // Repaints at once instead of waiting for the next WM_PAINT.
    UpdateWindow(window.hwnd);
}
