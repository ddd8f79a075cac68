// Every ReplaceFileW call in this program goes through its import slot __imp_ReplaceFileW.
// Defining that slot here takes the place of kernel32's import entry at link time; the real
// function is looked up at run time.
#include "tests/common/ReplaceFileSeam.h"

#include "tests/support/TestSupport.h"

namespace seam {

ReplaceFile replaceFile;

void ReplaceFile::Release()
{
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
}

}  // namespace seam

namespace {

BOOL WINAPI SteerableReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                  LPVOID exclude, LPVOID reserved)
{
    static const auto realReplaceFile =
        test::RealKernel32Function<decltype(&SteerableReplaceFileW)>("ReplaceFileW");
    seam::ReplaceFile& seen = seam::replaceFile;
    ++seen.calls;
    seen.backupGiven = backup != nullptr;
    seen.backup = backup ? backup : L"";
    if (seen.failWith == 0) {
        return realReplaceFile(replaced, replacement, backup, flags, exclude, reserved);
    }
    switch (seen.failWith) {
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        // With a backup name both files keep their names; without one the replaced file is gone.
        if (!backup) {
            DeleteFileW(replaced);
        }
        break;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: {
        // The replaced file went to the backup name (or another one); the replacement stays.
        const std::wstring elsewhere = backup ? backup : std::wstring(replaced) + L".moved-away";
        MoveFileExW(replaced, elsewhere.c_str(), MOVEFILE_REPLACE_EXISTING);
        break;
    }
    default:  // ERROR_UNABLE_TO_REMOVE_REPLACED and every other error: nothing moved
        break;
    }
    if (seen.holdReplacement) {
        seen.held = CreateFileW(replacement, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    SetLastError(seen.failWith);
    return FALSE;
}

}  // namespace

extern "C" {
decltype(&SteerableReplaceFileW) __imp_ReplaceFileW = SteerableReplaceFileW;
}
