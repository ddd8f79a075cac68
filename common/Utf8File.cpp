#include "common/Utf8File.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/Handles.h"

namespace {

constexpr wchar_t TemporarySuffix[] = L".vorlen-new";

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
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    if (size != 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    }
    return true;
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

// ReplaceFileW keeps the replaced file's attributes and security; a new file is moved in.
bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    if (!ReplaceFileW(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
        return false;
    }
    // Not every implementation of ReplaceFileW carries the attributes over; say them again.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes & kept) {
        SetFileAttributesW(path.c_str(), attributes & kept);
    }
    return true;
}

}  // namespace

bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    std::string bytes;
    if (!ToUtf8(text, bytes)) {
        return false;
    }
    const std::wstring temporary = path + TemporarySuffix;
    if (WriteNewFile(temporary, bytes) && MoveIntoPlace(temporary, path)) {
        return true;
    }
    DeleteFileW(temporary.c_str());
    return false;
}
