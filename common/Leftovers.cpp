/*
 * Frees a leftover name by deleting whatever file or empty directory stands there.
 */
#include "common/Leftovers.h"

#include <windows.h>

bool ClearLeftover(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Only an empty directory can go; a non-empty one makes this return false.
        return RemoveDirectoryW(path.c_str()) != FALSE;
    }
    // Windows deletes no read-only file.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return DeleteFileW(path.c_str()) != FALSE;
}
