#include "common/DirectoryTree.h"

#include <windows.h>

bool CreateDirectoryTree(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos && !CreateDirectoryTree(path.substr(0, separator))) {
        return false;
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        return true;
    }
    // Someone else made it meanwhile, or the path ends with a separator and its
    // parent, which is the same directory, was just created.
    return GetLastError() == ERROR_ALREADY_EXISTS;
}
