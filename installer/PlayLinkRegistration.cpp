#include "installer/PlayLinkRegistration.h"

#include <windows.h>

#include <vector>

#include "common/CommandLineQuoting.h"
#include "common/Handles.h"
#include "common/InstallLayout.h"
#include "common/Leftovers.h"

namespace {

constexpr wchar_t SchemeKey[] = L"Software\\Classes\\plyclient";
constexpr wchar_t CommandKey[] = L"Software\\Classes\\plyclient\\shell\\open\\command";
constexpr wchar_t SchemeDescription[] = L"URL:Vorlen Protocol";
constexpr wchar_t UrlProtocolValue[] = L"URL Protocol";
// The shell puts the opened link in for %1, so the link always arrives in double quotes.
constexpr wchar_t LinkPlaceholder[] = L" \"%1\"";
// CopyFileW gives the copy the installer's own attributes, and an installer run from a
// read-only share or medium is read-only: Windows then neither renames over such a handler
// nor deletes or copies over such a partial copy, so every later installation would fail.
constexpr DWORD AttributesNotCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    return length > 0 && length < size ? std::wstring(buffer.data(), length) : path;
}

bool IsSameFilePath(const std::wstring& a, const std::wstring& b)
{
    const std::wstring fullA = FullPath(a), fullB = FullPath(b);
    return CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                                static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
}

// The data size counts the terminating null, as the registry expects of REG_SZ.
bool SetStringValue(HKEY key, const wchar_t* name, const std::wstring& data)
{
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
}

UniqueKey CreateKey(const wchar_t* path)
{
    // An existing key is opened as it stands, a missing one created with its parents.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    return UniqueKey(key);
}

// True when the file has none of these attributes afterwards, or does not exist.
bool DropAttributes(const std::wstring& path, DWORD dropped)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & dropped)) {
        return true;
    }
    const DWORD kept = attributes & ~dropped;
    return SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

// The copy is made beside the handler and then renamed over it: a copy cut short (a full
// disk) must not leave the registered handler of an earlier installation broken.
bool CopyIntoPlace(const std::wstring& source, const std::wstring& handlerPath)
{
    const std::wstring partial = handlerPath + PartialFileSuffix;
    if (!ClearLeftover(partial)) {
        return false;
    }
    if (CopyFileW(source.c_str(), partial.c_str(), FALSE) && DropAttributes(partial, AttributesNotCopied) &&
        DropAttributes(handlerPath, FILE_ATTRIBUTE_READONLY) &&
        MoveFileExW(partial.c_str(), handlerPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    ClearLeftover(partial);
    return false;
}

}  // namespace

bool RegisterPlayLinkHandler(const std::wstring& installDirectory)
{
    const std::wstring handlerPath = installDirectory + HandlerPiece;
    const std::wstring source = GetModulePath();
    // Started from the handler copy itself (a repair run), there is nothing to copy, and
    // copying the running file onto itself would fail the whole installation.
    if (!IsSameFilePath(source, handlerPath) && !CopyIntoPlace(source, handlerPath)) {
        return false;
    }
    const std::wstring openCommand = QuoteArgument(handlerPath) + LinkPlaceholder;

    // One key open at a time: the scheme key is closed before the command key is created.
    {
        const UniqueKey scheme = CreateKey(SchemeKey);
        if (!scheme || !SetStringValue(scheme.get(), nullptr, SchemeDescription) ||
            !SetStringValue(scheme.get(), UrlProtocolValue, L"")) {
            return false;
        }
    }
    const UniqueKey command = CreateKey(CommandKey);
    return command && SetStringValue(command.get(), nullptr, openCommand);
}
