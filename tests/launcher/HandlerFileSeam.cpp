// Every call of these functions in this program goes through its import slot (__imp_CopyFileW
// and so on). Defining a slot here takes the place of kernel32's import entry at link time;
// the real function is looked up at run time.
#include "tests/launcher/HandlerFileSeam.h"

#include <string>

#include "tests/support/TestSupport.h"

namespace seam {

HandlerFiles handlerFiles;

}  // namespace seam

namespace {

bool Refused(LPCWSTR path, DWORD refusedAttributes)
{
    if (!seam::handlerFiles.refuseReadOnly) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & refusedAttributes)) {
        return false;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

BOOL WINAPI SteerableCopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists)
{
    static const auto realCopyFile = test::RealKernel32Function<decltype(&SteerableCopyFileW)>("CopyFileW");
    ++seam::handlerFiles.copies;
    if (Refused(target, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) {
        return FALSE;
    }
    if (!seam::handlerFiles.cutShortCopy) {
        return realCopyFile(source, target, failIfExists);
    }
    // What the system's copy leaves when the disk fills half-way: the target cut to what
    // was written so far.
    const std::string bytes = test::ReadFileBytes(source);
    test::WriteFileBytes(target, bytes.substr(0, bytes.size() / 2));
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI SteerableMoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags)
{
    static const auto realMoveFile = test::RealKernel32Function<decltype(&SteerableMoveFileExW)>("MoveFileExW");
    if ((flags & MOVEFILE_REPLACE_EXISTING) && Refused(target, FILE_ATTRIBUTE_READONLY)) {
        return FALSE;
    }
    return realMoveFile(existing, target, flags);
}

BOOL WINAPI SteerableDeleteFileW(LPCWSTR path)
{
    static const auto realDeleteFile = test::RealKernel32Function<decltype(&SteerableDeleteFileW)>("DeleteFileW");
    if (Refused(path, FILE_ATTRIBUTE_READONLY)) {
        return FALSE;
    }
    return realDeleteFile(path);
}

}  // namespace

extern "C" {
decltype(&SteerableCopyFileW) __imp_CopyFileW = SteerableCopyFileW;
decltype(&SteerableMoveFileExW) __imp_MoveFileExW = SteerableMoveFileExW;
decltype(&SteerableDeleteFileW) __imp_DeleteFileW = SteerableDeleteFileW;
}
