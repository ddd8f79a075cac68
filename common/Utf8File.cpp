#include "common/Utf8File.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/Handles.h"
#include "common/Leftovers.h"

namespace {

constexpr wchar_t BackupSuffix[] = L".vorlen-old";
constexpr wchar_t FallbackTemporaryPrefix[] = L"vln";

bool ToUtf8(const std::wstring& text, std::string& bytes)
{
    if (text.size() > INT_MAX) {
        return false;
    }
    // Plain ASCII is its own UTF-8; big texts (a hosts file) mostly are, and the converter's
    // counting pass and second pass cost more than this copy.
    wchar_t any = 0;
    for (const wchar_t c : text) {
        any |= c;
    }
    if (any < 0x80) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    // A result beyond what an int counts makes the converter fail: that must not become an
    // empty file.
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr) == size;
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + offset, chunk, &written, nullptr) || written != chunk) {
            return false;
        }
        offset += chunk;
    }
    return true;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
        return false;
    }
    return CloseHandle(file.release()) != FALSE;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The name for the new text: the fixed one, or a fresh one beside the target when something
// that cannot be cleared stands under the fixed one.
bool ChooseTemporary(const std::wstring& path, std::wstring& temporary)
{
    temporary = path + PartialFileSuffix;
    if (ClearLeftover(temporary)) {
        return true;
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::wstring directory = separator == std::wstring::npos ? L"." : path.substr(0, separator);
    wchar_t fresh[MAX_PATH] = {};
    if (GetTempFileNameW(directory.c_str(), FallbackTemporaryPrefix, 0, fresh) == 0) {
        return false;
    }
    temporary = fresh;
    return true;
}

// Wine's ReplaceFileW, for one, does not carry the attributes over; say them again.
void KeepAttributes(const std::wstring& path, DWORD attributes)
{
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes & kept) {
        SetFileAttributesW(path.c_str(), attributes & kept);
    }
}

// ReplaceFileW keeps the replaced file's security and times. It is given a backup name so
// that no failure half-way loses the old file: it then stands under the backup name
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), and the new text under the temporary name.
bool ReplaceExisting(const std::wstring& temporary, const std::wstring& path, DWORD attributes)
{
    const std::wstring backup = path + BackupSuffix;
    if (!ClearLeftover(backup)) {
        // No backup name to be had: a plain rename over the target is just as whole.
        if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        KeepAttributes(path, attributes);
        return true;
    }
    if (ReplaceFileW(path.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        KeepAttributes(path, attributes);
        ClearLeftover(backup);
        return true;
    }
    if (Exists(path)) {
        // The old file is still in place: ERROR_UNABLE_TO_REMOVE_REPLACED, and with a backup
        // name also ERROR_UNABLE_TO_MOVE_REPLACEMENT and every other failure.
        ClearLeftover(backup);
        return false;
    }
    // The old file went to the backup name: finish the move, or else put the old file back.
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        KeepAttributes(path, attributes);
        ClearLeftover(backup);
        return true;
    }
    MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
}

bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    return ReplaceExisting(temporary, path, attributes);
}

}  // namespace

bool RestoreInterruptedWrite(const std::wstring& path)
{
    if (Exists(path)) {
        return true;
    }
    const std::wstring backup = path + BackupSuffix;
    const DWORD attributes = GetFileAttributesW(backup.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return true;
    }
    return MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    std::string bytes;
    std::wstring temporary;
    if (!ToUtf8(text, bytes) || !RestoreInterruptedWrite(path) || !ChooseTemporary(path, temporary)) {
        return false;
    }
    if (WriteNewFile(temporary, bytes) && MoveIntoPlace(temporary, path)) {
        return true;
    }
    // Kept only while the old file stands under the backup name alone: the next write puts
    // that back and clears this.
    if (Exists(path) || !Exists(path + BackupSuffix)) {
        DeleteFileW(temporary.c_str());
    }
    return false;
}
