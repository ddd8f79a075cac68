// A real hidden window that records every WM_INSTALL_PROGRESS it receives, for tests that
// check what the pipeline posts and in which order.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

struct ProgressPost {
    unsigned percent = 0;
    std::wstring status;
    bool operator==(const ProgressPost&) const = default;
};

class ProgressRecorder {
public:
    ProgressRecorder();
    ~ProgressRecorder();
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    HWND* window() { return &hwnd; }
    void Destroy();
    // Runs work on a thread of its own while this thread dispatches the window's messages,
    // as the installer's main thread does; then dispatches what is still queued.
    void RunWhilePumping(const std::function<void()>& work);
    void Pump();  // dispatches what is queued now

    std::vector<ProgressPost> posts;
    // Called on this thread for each post as it arrives, after it is recorded.
    std::function<void(const ProgressPost&)> onPost;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd = nullptr;
};

std::wstring Describe(const std::vector<ProgressPost>& posts);

}  // namespace test
