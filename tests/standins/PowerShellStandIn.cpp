// Stand-in for Windows PowerShell in the test prefix (Wine's own powershell.exe does nothing).
// It accepts exactly one command, the installer's unpack command:
//   powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "$ErrorActionPreference='Stop';
//   Remove-Item -LiteralPath L -Recurse -Force -ErrorAction SilentlyContinue; New-Item
//   -ItemType Directory -Force -Path L | Out-Null; Expand-Archive -LiteralPath L
//   -DestinationPath L -Force"
// with each L a single-quoted literal (quote characters doubled), and carries it out with
// Win32 file calls and zlib. Exit codes: 0 done, 1 a statement failed, 2 another command.
// VORLEN_TEST_UNPACK_DELAY_MS: pause after each unpacked file.
// VORLEN_TEST_POWERSHELL_LOG: append two UTF-8 lines, the command line and this program's path.
#include <windows.h>
#include <shellapi.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/Handles.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitOtherCommand = 2;

// The four switches must appear in exactly this order, between the program name and the script
// argument.
const wchar_t* const FixedArguments[] = {L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-Command"};
// The fixed script text that surrounds the literals: five pieces enclose four literals, so
// ParseScript reads one literal after each piece except the last.
const wchar_t* const ScriptTexts[] = {
    L"$ErrorActionPreference='Stop'; Remove-Item -LiteralPath ",
    L" -Recurse -Force -ErrorAction SilentlyContinue; New-Item -ItemType Directory -Force -Path ",
    L" | Out-Null; Expand-Archive -LiteralPath ",
    L" -DestinationPath ",
    L" -Force",
};

bool IsSingleQuote(wchar_t c)
{
    // The ASCII apostrophe and U+2018 to U+201B all count as quote characters; the tests double
    // this same set when they build literals.
    return c == L'\'' || c == L'\u2018' || c == L'\u2019' || c == L'\u201A' || c == L'\u201B';
}

// Reads a verbatim literal at pos: a quote, text with each quote character doubled, a quote.
std::optional<std::wstring> ReadLiteral(const std::wstring& script, size_t& pos)
{
    // If no quote opens at pos, the parse fails and pos is left unchanged.
    if (pos >= script.size() || !IsSingleQuote(script[pos])) {
        return std::nullopt;
    }
    std::wstring text;
    for (size_t i = pos + 1; i < script.size(); ++i) {
        if (!IsSingleQuote(script[i])) {
            text += script[i];
        } else if (i + 1 < script.size() && script[i + 1] == script[i]) {
            text += script[i++];
        } else {
            // An undoubled quote closes the literal and pos moves past it; for example, 'O''B' at
            // pos 0 yields O'B and pos 6.
            pos = i + 1;
            return text;
        }
    }
    // Reaching the end of the script without a closing quote fails the parse.
    return std::nullopt;
}

// The four literals of the unpack script: folder removed, folder made, archive, destination.
std::optional<std::vector<std::wstring>> ParseScript(const std::wstring& script)
{
    std::vector<std::wstring> literals;
    size_t pos = 0;
    for (size_t piece = 0; piece < std::size(ScriptTexts); ++piece) {
        const std::wstring expected = ScriptTexts[piece];
        // Each piece must follow at exactly pos. A match or a literal only ever moves pos to at
        // most the script's end, so compare never gets a start past it.
        if (script.compare(pos, expected.size(), expected) != 0) {
            return std::nullopt;
        }
        pos += expected.size();
        // The last piece, " -Force", has no literal after it.
        if (piece + 1 == std::size(ScriptTexts)) {
            break;
        }
        std::optional<std::wstring> literal = ReadLiteral(script, pos);
        if (!literal) {
            return std::nullopt;
        }
        literals.push_back(*literal);
    }
    // Any text after " -Force", such as a second statement, rejects the whole script.
    if (pos != script.size()) {
        return std::nullopt;
    }
    return literals;
}

std::string ToUtf8(const std::wstring& text)
{
    // The first call measures the UTF-8 size and the second fills the buffer; an empty or
    // unconvertible text gives an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                            nullptr);
    }
    return bytes;
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    // A length of zero means the variable is unset or empty, and a length of at least the buffer
    // size means the value did not fit; both give an empty string.
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

void AppendToLog(const std::wstring& logPath)
{
    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
    // The log gets the raw command line and then the module path, each as one UTF-8 line, in the
    // form the tests compare byte for byte.
    const std::string lines = ToUtf8(GetCommandLineW()) + "\n" + ToUtf8(std::wstring(module, length)) + "\n";
    // OPEN_ALWAYS with FILE_APPEND_DATA creates the log on first use and appends to it on each
    // later run; a log that cannot be opened is skipped without error.
    UniqueFile log(CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (log) {
        WriteFile(log.get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    }
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[32768];
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    // Relative literals resolve against the current directory; if resolving fails or the result
    // does not fit, the path is used as given.
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : path;
}

// Remove-Item -Recurse -Force: read-only entries go too; failures are silenced.
void RemoveTree(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // Attributes are cleared first so that read-only files and folders can still be deleted, as
    // -Force does.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (find) {
        do {
            if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) {
                RemoveTree(path + L"\\" + entry.cFileName);
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    // The search handle is released before the folder itself is removed; every failure in this
    // function is ignored.
    find.reset();
    RemoveDirectoryW(path.c_str());
}

// New-Item -ItemType Directory -Force: parents too; an existing folder is fine, a file is not.
bool MakeDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // An existing path succeeds only if it is a folder; a file with that name fails.
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const size_t slash = path.find_last_of(L"\\/");
    // Parents are made first, recursively. The recursion stops at a path with no separator or at a
    // separator right after a drive colon: for C:\a\b it makes C:\a and then C:\a\b, never trying
    // C:.
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':' &&
        !MakeDirectory(path.substr(0, slash))) {
        return false;
    }
    // ERROR_ALREADY_EXISTS still counts as success, which covers a folder that appears between the
    // attribute check and this call.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// ---- The archive --------------------------------------------------------------------------
constexpr std::uint32_t EndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t DirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
// The field offsets used below count from the start of each fixed-size record.
constexpr size_t EndOfDirectorySize = 22;
constexpr size_t DirectoryEntrySize = 46;
constexpr size_t LocalHeaderSize = 30;
// Bit 0 of the general-purpose flags marks encryption and bit 11 marks UTF-8 names; stored and
// deflated are the only two methods extracted.
constexpr std::uint16_t FlagEncrypted = 0x1;
constexpr std::uint16_t FlagUtf8Name = 0x800;
constexpr std::uint16_t MethodStored = 0;
constexpr std::uint16_t MethodDeflated = 8;

struct Bytes {
    const unsigned char* data;
    size_t size;
    // Written as offset <= size followed by length <= size - offset, so a huge offset or length
    // cannot overflow the check.
    bool Has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
    // These reads are little-endian and do no bounds checking, so Has must cover the bytes before
    // they are read.
    std::uint16_t U16(size_t at) const { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); }
    std::uint32_t U32(size_t at) const { return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16; }
};

std::wstring DecodeName(const Bytes& archive, size_t at, size_t length, bool utf8)
{
    const char* text = reinterpret_cast<const char*>(archive.data + at);
    // Names without the UTF-8 flag are decoded as code page 437, the default for zip names.
    const UINT codePage = utf8 ? CP_UTF8 : 437;
    const int size = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring name(size > 0 ? size : 0, L'\0');
    if (size > 0) {
        MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), name.data(), size);
    }
    return name;
}

// An entry name must stay below the destination: not rooted, no drive, no "..".
bool IsSafeEntryName(const std::wstring& name)
{
    // Empty names, rooted names and any name containing a colon, drive letters included, are
    // refused.
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos) {
        return false;
    }
    size_t start = 0;
    // Each component between separators is compared with ".."; start runs up to size so the last
    // component is checked too. For example, a/../b fails at its second component, while a
    // trailing separator leaves an empty last component that passes.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of(L"/\\", start), name.size());
        if (name.compare(start, end - start, L"..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool Inflate(const unsigned char* source, size_t sourceSize, std::string& output)
{
    z_stream stream{};
    // Negative window bits select raw deflate data with no zlib header, which is the form zip
    // entries use.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceSize);
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_FINISH);
    // Success needs both the end of the stream and an exactly full output. The output was sized
    // from the directory entry, so data that ends early leaves space unused, and data that runs
    // longer never reaches the end; both fail.
    const bool complete = result == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return complete;
}

// A file that cannot be created or written whole (another program holds it, the disk is
// full) is an error of Expand-Archive, as in Windows PowerShell; so is one that fails to
// reach the disk when it is flushed and closed.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes)
{
    // A read-only file in the way would make CREATE_ALWAYS fail, so its attributes are cleared
    // first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // This open uses share mode 0 and CREATE_ALWAYS, so a file that another program holds without
    // sharing cannot be opened, and the entry fails.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
        return false;
    }
    // The handle is closed here so that a failed close counts as a failure; release stops
    // UniqueFile from closing it a second time.
    return CloseHandle(file.release()) != FALSE;
}

bool ExtractEntry(const Bytes& archive, size_t entry, const std::wstring& destination, DWORD delayMs)
{
    const std::uint16_t flags = archive.U16(entry + 8);
    const std::uint16_t method = archive.U16(entry + 10);
    const std::uint32_t crc = archive.U32(entry + 16);
    const std::uint32_t packedSize = archive.U32(entry + 20);
    const std::uint32_t size = archive.U32(entry + 24);
    const size_t nameLength = archive.U16(entry + 28);
    const std::uint32_t localOffset = archive.U32(entry + 42);
    // The name must lie inside the mapped file, and encrypted entries are refused.
    if (!archive.Has(entry + DirectoryEntrySize, nameLength) || (flags & FlagEncrypted)) {
        return false;
    }
    const std::wstring name = DecodeName(archive, entry + DirectoryEntrySize, nameLength, flags & FlagUtf8Name);
    if (!IsSafeEntryName(name)) {
        return false;
    }
    // Separators become backslashes. A name ending in a separator is a folder entry, which is made
    // without reading any data.
    std::wstring path = destination + L"\\" + name;
    for (wchar_t& c : path) {
        c = c == L'/' ? L'\\' : c;
    }
    if (path.back() == L'\\') {
        return MakeDirectory(path.substr(0, path.size() - 1));
    }
    if (!archive.Has(localOffset, LocalHeaderSize) || archive.U32(localOffset) != LocalHeaderSignature) {
        return false;
    }
    // The data starts after the local header's own name and extra field, whose lengths at offsets
    // 26 and 28 may differ from the directory's, so they are read from the local header.
    const size_t dataOffset = localOffset + LocalHeaderSize + archive.U16(localOffset + 26) + archive.U16(localOffset + 28);
    if (!archive.Has(dataOffset, packedSize)) {
        return false;
    }
    // The buffer is sized from the directory's unpacked size, and both methods must fill it
    // exactly.
    std::string content(size, '\0');
    if (method == MethodStored) {
        if (packedSize != size) {
            return false;
        }
        std::memcpy(content.data(), archive.data + dataOffset, size);
    } else if (method != MethodDeflated || !Inflate(archive.data + dataOffset, packedSize, content)) {
        return false;
    }
    // A CRC mismatch, such as one changed byte in the data, fails the entry before anything is
    // written.
    if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != crc) {
        return false;
    }
    // Parent folders of nested entries are made as needed, because an archive does not have to
    // list them.
    if (!MakeDirectory(path.substr(0, path.find_last_of(L'\\'))) || !WriteWholeFile(path, content)) {
        return false;
    }
    // With a delay set, the unpack lasts at least the number of files times the delay.
    if (delayMs > 0) {
        Sleep(delayMs);
    }
    return true;
}

bool ExpandArchive(const std::wstring& archivePath, const std::wstring& destination, DWORD delayMs)
{
    UniqueFile file(CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER fileSize{};
    // A file shorter than the end record cannot be an archive; this check also keeps the size
    // arithmetic below from wrapping.
    if (!file || !GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart < static_cast<LONGLONG>(EndOfDirectorySize)) {
        return false;
    }
    UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    const void* view = mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view) {
        return false;
    }
    // The whole file is mapped read-only and read in place.
    const Bytes archive{static_cast<const unsigned char*>(view), static_cast<size_t>(fileSize.QuadPart)};
    bool ok = false;
    // The end record is in the last 22 bytes plus at most a 65,535-byte comment.
    size_t end = archive.size - EndOfDirectorySize + 1;
    // The search runs from size - 22 down to size - 22 - 65535, or down to 0 for smaller files; a
    // 100-byte file, for example, is searched at offsets 78 down to 0.
    const size_t lowest = archive.size > EndOfDirectorySize + 0xFFFF ? archive.size - EndOfDirectorySize - 0xFFFF : 0;
    while (end-- > lowest && archive.U32(end) != EndOfDirectorySignature) {
    }
    // When the search fails, end has dropped to lowest - 1 (wrapping when lowest is 0), so end + 1
    // > lowest is false; only a found signature passes.
    if (end + 1 > lowest && archive.U32(end) == EndOfDirectorySignature) {
        // The end record holds the entry count at offset 10, the directory size at 12 and the
        // directory offset at 16.
        const size_t count = archive.U16(end + 10);
        size_t entry = archive.U32(end + 16);
        // The whole directory must lie within the file before any entry is read.
        ok = archive.Has(entry, archive.U32(end + 12));
        for (size_t i = 0; ok && i < count; ++i) {
            // Each entry must have room for its fixed part and the right signature before it is
            // extracted; the first failure ends the loop and becomes the result.
            ok = archive.Has(entry, DirectoryEntrySize) && archive.U32(entry) == DirectoryEntrySignature &&
                 ExtractEntry(archive, entry, destination, delayMs);
            // Directory entries vary in length: 46 fixed bytes plus the name, extra field and
            // comment lengths.
            entry += DirectoryEntrySize + archive.U16(entry + 28) + archive.U16(entry + 30) + archive.U16(entry + 32);
        }
    }
    UnmapViewOfFile(view);
    return ok;
}

}  // namespace

int wmain()
{
    // The log is written before any check, so a refused command is recorded too.
    const std::wstring logPath = EnvironmentValue(L"VORLEN_TEST_POWERSHELL_LOG");
    if (!logPath.empty()) {
        AppendToLog(logPath);
    }
    int argc = 0;
    // argv[0] is the program name, so the switches start at index 1.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        return ExitOtherCommand;
    }
    std::vector<std::wstring> arguments(argv, argv + argc);
    LocalFree(argv);
    // There must be exactly six arguments: the program, the four switches and one script. Any
    // other count is treated as another command.
    if (arguments.size() != std::size(FixedArguments) + 2) {
        return ExitOtherCommand;
    }
    for (size_t i = 0; i < std::size(FixedArguments); ++i) {
        if (arguments[i + 1] != FixedArguments[i]) {
            return ExitOtherCommand;
        }
    }
    // The script is the last argument, and the split has already removed its surrounding double
    // quotes.
    const std::optional<std::vector<std::wstring>> literals = ParseScript(arguments.back());
    if (!literals) {
        return ExitOtherCommand;
    }
    // An unset or non-numeric value reads as 0, which means no pause.
    const DWORD delayMs = static_cast<DWORD>(_wtoi(EnvironmentValue(L"VORLEN_TEST_UNPACK_DELAY_MS").c_str()));

    // Removal failures are ignored, as SilentlyContinue asks; a file that could not be removed
    // fails later, when it cannot be written over.
    RemoveTree(FullPath((*literals)[0]));
    if (!MakeDirectory(FullPath((*literals)[1]))) {
        return ExitFailed;
    }
    const std::wstring destination = FullPath((*literals)[3]);
    // A failing entry leaves the entries already extracted in place and exits with 1.
    if (!MakeDirectory(destination) || !ExpandArchive(FullPath((*literals)[2]), destination, delayMs)) {
        return ExitFailed;
    }
    return ExitDone;
}
