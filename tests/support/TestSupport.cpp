#include "tests/support/TestSupport.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace test {

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t buffer[32768] = {};
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring OutputDirectory() { return EnvironmentValue(L"VORLEN_TEST_OUTPUT"); }
std::wstring BinaryDirectory() { return EnvironmentValue(L"VORLEN_TEST_BINARY_DIR"); }
std::wstring SourceDirectory() { return EnvironmentValue(L"VORLEN_TEST_SOURCE_DIR"); }

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::wstring& path)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file) {
        return bytes;
    }
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void DeleteTree(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    for (const std::wstring& name : FolderEntries(path)) {
        DeleteTree(path + L"\\" + name);
    }
    RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry = {};
    UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L"..") {
                names.emplace_back(name);
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    return names;
}

std::map<std::wstring, std::string> TreeContents(const std::wstring& folder)
{
    std::map<std::wstring, std::string> contents;
    const std::function<void(const std::wstring&)> walk = [&](const std::wstring& below) {
        for (const std::wstring& name : FolderEntries(folder + below)) {
            const std::wstring relative = below + L"\\" + name;
            if (GetFileAttributesW((folder + relative).c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
                contents[relative.substr(1) + L"\\"];
                walk(relative);
            } else {
                contents[relative.substr(1)] = ReadFileBytes(folder + relative);
            }
        }
    };
    walk(L"");
    return contents;
}

std::string ToUtf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& bytes)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

StartedProcess StartProcess(const std::wstring& application, const std::wstring& commandLine,
                            const wchar_t* currentDirectory)
{
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    StartedProcess started;
    if (CreateProcessW(application.empty() ? nullptr : application.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                       0, nullptr, currentDirectory, &startup, &info)) {
        started.process.reset(info.hProcess);
        started.thread.reset(info.hThread);
        started.id = info.dwProcessId;
    }
    return started;
}

DWORD WaitForExit(const StartedProcess& process, DWORD timeoutMs)
{
    if (!process.process) {
        return NotStarted;
    }
    if (WaitForSingleObject(process.process.get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.process.get(), TimedOut);
        WaitForSingleObject(process.process.get(), 5000);
        return TimedOut;
    }
    DWORD code = NotStarted;
    GetExitCodeProcess(process.process.get(), &code);
    return code;
}

DWORD RunProcess(const std::wstring& application, const std::wstring& commandLine, DWORD timeoutMs)
{
    return WaitForExit(StartProcess(application, commandLine), timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(pollMs);
    }
}

bool PumpMessages(DWORD durationMs)
{
    const ULONGLONG deadline = GetTickCount64() + durationMs;
    bool quit = false;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            quit = quit || message.message == WM_QUIT;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (GetTickCount64() < deadline);
    return quit;
}

std::wstring WindowText(HWND hwnd)
{
    // WM_GETTEXT is marshalled across processes; GetWindowTextW is not for controls.
    wchar_t buffer[4096] = {};
    SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    return buffer;
}

std::wstring WindowClass(HWND hwnd)
{
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

namespace {

struct WindowQuery {
    const wchar_t* className;
    const wchar_t* title;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND hwnd, LPARAM parameter)
{
    auto& query = *reinterpret_cast<WindowQuery*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (query.processId != 0 && owner != query.processId) {
        return TRUE;
    }
    if (query.className && WindowClass(hwnd) != query.className) {
        return TRUE;
    }
    if (query.title && WindowText(hwnd) != query.title) {
        return TRUE;
    }
    query.found = hwnd;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM parameter)
{
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(hwnd);
    return TRUE;
}

}  // namespace

HWND FindTopLevelWindow(const wchar_t* className, const wchar_t* title, DWORD processId)
{
    WindowQuery query{className, title, processId, nullptr};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND WaitForTopLevelWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs, DWORD processId)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopLevelWindow(className, title, processId)) != nullptr; }, timeoutMs);
    return found;
}

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND WaitForMessageBox(const wchar_t* caption, DWORD timeoutMs, DWORD processId)
{
    HWND box = nullptr;
    // The box's children are filled shortly after it first becomes visible.
    WaitUntil(
        [&] {
            box = FindTopLevelWindow(L"#32770", caption, processId);
            return box && IsWindowVisible(box) && !MessageBoxText(box).empty();
        },
        timeoutMs);
    return box && !MessageBoxText(box).empty() ? box : nullptr;
}

std::wstring MessageBoxText(HWND box)
{
    const HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : std::wstring();
}

std::vector<std::wstring> MessageBoxButtons(HWND box)
{
    std::vector<std::wstring> buttons;
    for (HWND child : ChildWindows(box)) {
        if (WindowClass(child) == L"Button" && IsWindowVisible(child)) {
            buttons.push_back(WindowText(child));
        }
    }
    return buttons;
}

BoxIcon MessageBoxIcon(HWND box)
{
    const HWND icon = GetDlgItem(box, 1088);
    RECT rect = {};
    if (!icon || !IsWindowVisible(icon) || !GetWindowRect(icon, &rect)) {
        return BoxIcon::None;
    }
    // The error icon is a red disc, the information icon a blue one.
    int red = 0, blue = 0;
    HDC screen = GetDC(nullptr);
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            red += r > 160 && g < 90 && b < 90;
            blue += b > 160 && r < 110 && g < 170;
        }
    }
    ReleaseDC(nullptr, screen);
    if (red > 40 && red > 4 * blue) {
        return BoxIcon::Error;
    }
    if (blue > 40 && blue > 4 * red) {
        return BoxIcon::Information;
    }
    return BoxIcon::Other;
}

void PressOk(HWND box)
{
    if (const HWND ok = GetDlgItem(box, IDOK)) {
        SendMessageTimeoutW(ok, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    }
}

COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

std::wstring SaveScreenshot(const std::wstring& name)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    GdiFlush();

    const DWORD stride = ((width * 3) + 3) & ~3u;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), imageSize);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    const std::wstring path = OutputDirectory() + L"\\" + name + L".bmp";
    WriteFileBytes(path, bytes);
    return path;
}

RegistryValue ReadRegistryValue(HKEY root, const std::wstring& key, const wchar_t* name)
{
    RegistryValue value;
    UniqueKey opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.put()) != ERROR_SUCCESS) {
        return value;
    }
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExW(opened.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return value;
    }
    std::string bytes(size, '\0');
    if (RegQueryValueExW(opened.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS) {
        return value;
    }
    bytes.resize(size);
    value.present = true;
    value.type = type;
    value.bytes = bytes;
    return value;
}

std::wstring RegistryText(const RegistryValue& value)
{
    std::wstring text(value.bytes.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), value.bytes.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

std::string RegistryTextBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

bool RegistryKeyExists(HKEY root, const std::wstring& key)
{
    UniqueKey opened;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

void DeleteRegistryTree(HKEY root, const std::wstring& key)
{
    RegDeleteTreeW(root, key.c_str());
}

std::wstring ShellOpenCommandLine(const std::wstring& scheme, const std::wstring& link)
{
    const RegistryValue command =
        ReadRegistryValue(HKEY_CURRENT_USER, L"Software\\Classes\\" + scheme + L"\\shell\\open\\command", nullptr);
    std::wstring commandLine = RegistryText(command);
    const std::size_t placeholder = commandLine.find(L"%1");
    if (placeholder == std::wstring::npos) {
        return {};
    }
    return commandLine.replace(placeholder, 2, link);
}

LaunchRecord ReadLaunchRecord(const std::wstring& path)
{
    LaunchRecord record;
    const std::string bytes = ReadFileBytes(path);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t kindEnd = bytes.find(' ', at);
        const std::size_t sizeEnd = kindEnd == std::string::npos ? kindEnd : bytes.find(' ', kindEnd + 1);
        if (sizeEnd == std::string::npos) {
            return {};
        }
        const std::string kind = bytes.substr(at, kindEnd - at);
        const std::size_t size = std::stoul(bytes.substr(kindEnd + 1, sizeEnd - kindEnd - 1));
        const std::wstring text = FromUtf8(bytes.substr(sizeEnd + 1, size));
        (kind == "commandline" ? record.commandLine : record.arguments.emplace_back()) = text;
        at = sizeEnd + 1 + size + 1;
    }
    record.present = !bytes.empty();
    return record;
}

RunningClient::RunningClient(const std::wstring& program)
{
    const std::wstring record = program.substr(0, program.find_last_of(L'\\') + 1) + L"launch-record.txt";
    DeleteFileW(record.c_str());
    process_ = StartProcess(program, L"\"" + program + L"\" --stay");
    WaitUntil([&] { return FileExists(record) || !Running(); }, 30000);
}

bool RunningClient::Running() const
{
    return process_.process && WaitForSingleObject(process_.process.get(), 0) == WAIT_TIMEOUT;
}

void RunningClient::End()
{
    if (process_.process) {
        TerminateProcess(process_.process.get(), 0);
        WaitForSingleObject(process_.process.get(), 10000);
        process_ = StartedProcess();
    }
}

}  // namespace test
