/*
 * Gives tests a real hidden window that stores each WM_INSTALL_PROGRESS message it receives in
 * posts, then calls onPost with the new entry. The constructor passes this through CreateWindowExW
 * so that WindowProc can find the recorder again through GWLP_USERDATA. RunWhilePumping runs the
 * work on a worker thread while this thread dispatches messages, so posts are recorded here in the
 * order they arrive. Describe turns the recorded posts into text, one line each.
 */
#include "tests/pipeline/ProgressRecorder.h"

#include <thread>

#include "common/Handles.h"
#include "installer/InstallMessages.h"

namespace test {

namespace {
constexpr wchar_t RecorderClass[] = L"VorlenTestProgressRecorder";
}

ProgressRecorder::ProgressRecorder()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = RecorderClass;
    RegisterClassW(&windowClass);  // fails harmlessly when a previous recorder registered it
    hwnd = CreateWindowExW(0, RecorderClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), this);
}

ProgressRecorder::~ProgressRecorder() { Destroy(); }

void ProgressRecorder::Destroy()
{
    if (hwnd) {
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
}

LRESULT CALLBACK ProgressRecorder::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // WM_NCCREATE comes early in a window's creation, so the recorder pointer is stored before
        // any WM_INSTALL_PROGRESS can arrive; messages before it find a null pointer and fall
        // through to DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* recorder = reinterpret_cast<ProgressRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_INSTALL_PROGRESS && recorder) {
        // wParam is taken as the percent and lParam as a wide string; the text is copied into the
        // post's std::wstring at dispatch time.
        recorder->posts.push_back({static_cast<unsigned>(wParam), reinterpret_cast<const wchar_t*>(lParam)});
        if (recorder->onPost) {
            recorder->onPost(recorder->posts.back());
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ProgressRecorder::Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

void ProgressRecorder::RunWhilePumping(const std::function<void()>& work)
{
    UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread worker([&] {
        work();
        SetEvent(done.get());
    });
    HANDLE waitFor = done.get();
    // The wait ends either on the event or on any new message; every wake that is not the event
    // dispatches the queue, so posts are handled while the work is still running.
    while (MsgWaitForMultipleObjects(1, &waitFor, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        Pump();
    }
    worker.join();
    // The final Pump dispatches whatever was queued between the worker's last post and the event,
    // so no post is left unrecorded after join.
    Pump();
}

std::wstring Describe(const std::vector<ProgressPost>& posts)
{
    std::wstring text;
    for (const ProgressPost& post : posts) {
        // Each post becomes "percent status"; for example, {40, L"Unpacking"} gives "40
        // Unpacking\n".
        text += std::to_wstring(post.percent) + L" " + post.status + L"\n";
    }
    return text;
}

}  // namespace test
