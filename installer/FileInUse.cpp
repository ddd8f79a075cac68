#include "installer/FileInUse.h"

#include <windows.h>

#include "common/Handles.h"

bool IsFileInUse(const std::wstring& path)
{
    // Asks for what a replacement needs, writing and deleting, while sharing everything, so
    // only a holder's refusal fails the open; a running image refuses every writer.
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}
