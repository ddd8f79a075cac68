// What the Windows-side tests share: the bench's folders, files, processes, other
// processes' windows and message boxes, and the screen.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Handles.h"

namespace test {

// ---- Bench -------------------------------------------------------------------------------
std::wstring EnvironmentValue(const wchar_t* name);
std::wstring OutputDirectory();   // screenshots and other artefacts a person may look at
std::wstring BinaryDirectory();   // the build tree, as seen from inside Wine
std::wstring SourceDirectory();

// ---- Files -------------------------------------------------------------------------------
bool FileExists(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);  // empty when missing
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
void DeleteTree(const std::wstring& path);            // file or folder, with everything below
// The names of a folder's entries, "." and ".." left out; empty when it cannot be listed.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);
// Everything below a folder: each file's path relative to it with its bytes, and each
// folder's relative path followed by "\" with no bytes.
std::map<std::wstring, std::string> TreeContents(const std::wstring& folder);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& bytes);

// ---- Processes ---------------------------------------------------------------------------
// Starts a program with a raw command line (passed unchanged). application may be empty.
// The returned handles are empty when CreateProcessW failed.
struct StartedProcess {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD id = 0;
};
StartedProcess StartProcess(const std::wstring& application, const std::wstring& commandLine,
                            const wchar_t* currentDirectory = nullptr);
// Exit code, or a value above 0xFFFF0000 when it did not start (0xFFFFFFF0) or did not end
// in time (0xFFFFFFF1; it is then terminated).
DWORD WaitForExit(const StartedProcess& process, DWORD timeoutMs);
DWORD RunProcess(const std::wstring& application, const std::wstring& commandLine, DWORD timeoutMs = 120000);
inline constexpr DWORD NotStarted = 0xFFFFFFF0;
inline constexpr DWORD TimedOut = 0xFFFFFFF1;

// ---- Waiting -----------------------------------------------------------------------------
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 20);
// Dispatches the calling thread's messages for this long (its windows paint and react).
// True when a WM_QUIT came by among them.
bool PumpMessages(DWORD durationMs);

// ---- Windows of any process --------------------------------------------------------------
std::wstring WindowText(HWND hwnd);
std::wstring WindowClass(HWND hwnd);
// Visible or not; className or title may be null to match any. processId 0 matches any.
HWND FindTopLevelWindow(const wchar_t* className, const wchar_t* title, DWORD processId = 0);
HWND WaitForTopLevelWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs, DWORD processId = 0);
std::vector<HWND> ChildWindows(HWND parent);

// A message box (dialog class "#32770") with this caption, once its text is filled in.
HWND WaitForMessageBox(const wchar_t* caption, DWORD timeoutMs, DWORD processId = 0);
std::wstring MessageBoxText(HWND box);
// Which standard icon a message box shows, told by its colours on the screen.
enum class BoxIcon { None, Error, Information, Other };
BoxIcon MessageBoxIcon(HWND box);
std::vector<std::wstring> MessageBoxButtons(HWND box);
void PressOk(HWND box);

// ---- Screen ------------------------------------------------------------------------------
COLORREF ScreenPixel(int x, int y);
// Saves the whole screen as a 24-bit BMP in OutputDirectory(); returns its full path.
std::wstring SaveScreenshot(const std::wstring& name);

// ---- Registry ----------------------------------------------------------------------------
struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::string bytes;  // the data exactly as stored, terminating nulls included
};
// name null (or empty) reads the key's default value.
RegistryValue ReadRegistryValue(HKEY root, const std::wstring& key, const wchar_t* name);
// A REG_SZ value's text: its bytes as UTF-16 up to the first null.
std::wstring RegistryText(const RegistryValue& value);
// The bytes a REG_SZ value of this text holds: the UTF-16 text and its terminating null.
std::string RegistryTextBytes(const std::wstring& text);
bool RegistryKeyExists(HKEY root, const std::wstring& key);
void DeleteRegistryTree(HKEY root, const std::wstring& key);  // the key with everything below
// What the shell runs to open a link of this scheme: the open command registered under
// HKCU\Software\Classes with the link put in for %1 (Wine's HKCR does not see that
// per-user branch, so tests play the shell). Empty when no command is registered.
std::wstring ShellOpenCommandLine(const std::wstring& scheme, const std::wstring& link);

// ---- The sample client's record of how it was started ---------------------------------------
struct LaunchRecord {
    bool present = false;
    std::wstring commandLine;
    std::vector<std::wstring> arguments;  // CommandLineToArgvW, argv[0] first
};
LaunchRecord ReadLaunchRecord(const std::wstring& path);

// The sample client at this path started with "--stay", as a player's running game: once
// constructed it runs (its launch record beside it is written) until End or the owner's end.
class RunningClient {
public:
    explicit RunningClient(const std::wstring& program);
    ~RunningClient() { End(); }
    RunningClient(const RunningClient&) = delete;
    RunningClient& operator=(const RunningClient&) = delete;
    bool Running() const;
    void End();

private:
    StartedProcess process_;
};

// ---- Link-time seams ------------------------------------------------------------------------
// A seam defines a kernel32 function's import slot (__imp_<name>) in the test program, so
// that the code under test calls the seam; the seam reaches the real function through this.
template <typename Function>
Function RealKernel32Function(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace test
