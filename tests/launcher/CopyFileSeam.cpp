// Every CopyFileW call in this program goes through its import slot __imp_CopyFileW.
// Defining that slot here takes the place of kernel32's import entry at link time; the real
// function is looked up at run time.
#include "tests/launcher/CopyFileSeam.h"

#include <string>

#include "tests/support/TestSupport.h"

namespace seam {

CopyFile copyFile;

}  // namespace seam

namespace {

BOOL WINAPI SteerableCopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists)
{
    static const auto realCopyFile =
        test::RealKernel32Function<decltype(&SteerableCopyFileW)>("CopyFileW");
    ++seam::copyFile.calls;
    if (!seam::copyFile.cutShort) {
        return realCopyFile(source, target, failIfExists);
    }
    // What the system's copy leaves when the disk fills half-way: the target cut to what
    // was written so far.
    const std::string bytes = test::ReadFileBytes(source);
    test::WriteFileBytes(target, bytes.substr(0, bytes.size() / 2));
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

}  // namespace

extern "C" {
decltype(&SteerableCopyFileW) __imp_CopyFileW = SteerableCopyFileW;
}
