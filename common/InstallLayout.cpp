/*
 * Builds the install directory from the shell's per-account folder, and reads the running
 * executable's full path.
 */
#include "common/InstallLayout.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "common/Settings.h"

std::wstring GetInstallDirectory()
{
    wchar_t folder[MAX_PATH] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    // A failed lookup still yields a usable path, so callers never get an empty directory.
    if (FAILED(hr)) {
        return std::wstring(L"C:\\") + ProductName;
    }
    return std::wstring(folder) + L"\\" + ProductName;
}

std::wstring GetModulePath()
{
    // 32,768 characters hold the longest path the system allows, so it is never cut.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // On failure the length is zero, which gives the empty string.
    return std::wstring(buffer.data(), length);
}
