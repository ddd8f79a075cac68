// ReplaceFileW for the common tests' program: the real one, or a failure with one error code
// that leaves the files as Windows documents for it.
#pragma once

#include <windows.h>

#include <string>

namespace seam {

struct ReplaceFile {
    DWORD failWith = 0;            // 0: the real ReplaceFileW
    bool holdReplacement = false;  // keep the replacement open, unshared, until released
    int calls = 0;
    bool backupGiven = false;
    std::wstring backup;
    HANDLE held = INVALID_HANDLE_VALUE;
    void Release();
};

extern ReplaceFile replaceFile;

}  // namespace seam
