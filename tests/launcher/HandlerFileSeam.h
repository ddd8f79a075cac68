// CopyFileW, MoveFileExW and DeleteFileW for the launcher tests' program: the real ones, a
// copy cut short as on a full disk, or the refusals that Windows documents for read-only
// files and that Wine, run as an administrator, skips.
#pragma once

#include <windows.h>

namespace seam {

struct HandlerFiles {
    // The copy leaves part of the source under the new name and fails with ERROR_DISK_FULL.
    bool cutShortCopy = false;
    // ERROR_ACCESS_DENIED for a copy onto an existing read-only or hidden file, a rename
    // over a read-only file and the deletion of a read-only file.
    bool refuseReadOnly = false;
    int copies = 0;
};

extern HandlerFiles handlerFiles;

}  // namespace seam
