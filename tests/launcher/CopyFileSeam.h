// CopyFileW for the launcher tests' program: the real one, or one cut short as on a full
// disk, which leaves part of the source under the new name and fails.
#pragma once

#include <windows.h>

namespace seam {

struct CopyFile {
    bool cutShort = false;  // false: the real CopyFileW
    int calls = 0;
};

extern CopyFile copyFile;

}  // namespace seam
