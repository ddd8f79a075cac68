// The unpack step: PowerShell does the work; the installer only waits and counts files.
#include "installer/ArchiveUnpack.h"

#include <windows.h>

#include <vector>

#include "common/Handles.h"

namespace {

// Removes the client folder, ignoring errors, then recreates it and expands the archive into it;
// with ErrorActionPreference set to Stop, a failed create or expand ends the script with an error.
constexpr wchar_t CommandHead[] =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "
    L"\"$ErrorActionPreference='Stop'; Remove-Item -LiteralPath ";
constexpr wchar_t CommandAfterRemove[] =
    L" -Recurse -Force -ErrorAction SilentlyContinue; New-Item -ItemType Directory -Force -Path ";
constexpr wchar_t CommandAfterCreate[] = L" | Out-Null; Expand-Archive -LiteralPath ";
constexpr wchar_t CommandBeforeDestination[] = L" -DestinationPath ";
constexpr wchar_t CommandTail[] = L" -Force\"";

constexpr wchar_t PowerShellPiece[] = L"\\WindowsPowerShell\\v1.0\\powershell.exe";
constexpr wchar_t InstallingStatus[] = L"Installing Vorlen files...";

constexpr DWORD PollMs = 180;
constexpr std::uint64_t ExpectedFileCount = 1192;
constexpr int FirstPercent = 76;
constexpr int PercentSpan = 17;  // 76..93

bool IsPowerShellQuote(wchar_t c)
{
    return c == L'\'' || c == L'\u2018' || c == L'\u2019' || c == L'\u201A' || c == L'\u201B';
}

}  // namespace

std::wstring QuotePowerShellLiteral(std::wstring text)
{
    // Each quote character is doubled because PowerShell also ends a verbatim literal at the
    // typographic quotes; for example O'Neil becomes 'O''Neil'.
    std::wstring literal = L"'";
    for (const wchar_t c : text) {
        literal += c;
        if (IsPowerShellQuote(c)) {
            literal += c;
        }
    }
    literal += L'\'';
    return literal;
}

std::wstring UnpackCommandLine(const std::wstring& clientFolder, const std::wstring& archivePath)
{
    // Quoted once and used three times, so the remove, create and expand steps all name the same
    // folder.
    const std::wstring folder = QuotePowerShellLiteral(clientFolder);
    return CommandHead + folder + CommandAfterRemove + folder + CommandAfterCreate +
           QuotePowerShellLiteral(archivePath) + CommandBeforeDestination + folder + CommandTail;
}

int UnpackPercent(std::uint64_t fileCount)
{
    // The clamp keeps the bar at 93 when the folder holds more than the expected count.
    if (fileCount >= ExpectedFileCount) {
        return FirstPercent + PercentSpan;
    }
    // Multiplying before dividing keeps precision: 596 files give 596 * 17 / 1192 = 8.5, truncated
    // to 8, so 84.
    return FirstPercent + static_cast<int>(fileCount * PercentSpan / ExpectedFileCount);
}

std::uint64_t CountFilesRecursive(const std::wstring& directory)
{
    WIN32_FIND_DATAW entry = {};
    // A folder that cannot be listed, such as one just removed by the script, counts as 0 files.
    UniqueFind find(FindFirstFileW((directory + L"\\*").c_str(), &entry));
    if (!find) {
        return 0;
    }
    std::uint64_t count = 0;
    do {
        const std::wstring_view name = entry.cFileName;
        // Skipping these keeps the recursion from revisiting the directory itself or its parent.
        if (name == L"." || name == L"..") {
            continue;
        }
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            count += CountFilesRecursive(directory + L"\\" + entry.cFileName);
        } else {
            ++count;
        }
    } while (FindNextFileW(find.get(), &entry));
    return count;
}

std::wstring PowerShellPath()
{
    wchar_t systemDirectory[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(systemDirectory, static_cast<UINT>(std::size(systemDirectory)));
    // GetSystemDirectoryW returns the size it needs when the buffer is too small, so such a result
    // is a failure too; the empty path makes the unpack fail.
    if (length == 0 || length >= std::size(systemDirectory)) {
        return std::wstring();
    }
    return std::wstring(systemDirectory, length) + PowerShellPiece;
}

bool UnpackClientArchive(const InstallJob& job, const std::wstring& clientFolder, const std::wstring& archivePath)
{
    // Named by its full path: the search order would try the installer's own folder and
    // the current directory (typically Downloads) first, and this process is elevated.
    const std::wstring application = PowerShellPath();
    if (application.empty()) {
        return false;
    }
    const std::wstring commandLine = UnpackCommandLine(clientFolder, archivePath);
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    // CreateProcessW needs a writable, null-terminated command line.
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(application.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        return false;
    }
    // Starts as failure, so an exit code that cannot be read does not count as success.
    DWORD exitCode = 1;
    {
        const ProcessHandles child(started);
        // Each timeout walks the whole client folder again to count its files.
        while (WaitForSingleObject(child.process.get(), PollMs) == WAIT_TIMEOUT) {
            if (job.window) {
                PostInstallProgress(job, static_cast<unsigned>(UnpackPercent(CountFilesRecursive(clientFolder))),
                                    InstallingStatus);
            }
        }
        GetExitCodeProcess(child.process.get(), &exitCode);
    }
    if (exitCode != 0) {
        return false;
    }
    // The archive is deleted only after a successful unpack, and a failed delete is ignored.
    DeleteFileW(archivePath.c_str());
    return true;
}
