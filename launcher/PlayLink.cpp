#include "launcher/PlayLink.h"

#include <windows.h>

#include <vector>

#include "common/Handles.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "launcher/ClientCommandLine.h"

namespace {

constexpr wchar_t PlaceParameter[] = L"place";
constexpr wchar_t TicketParameter[] = L"ticket";
constexpr wchar_t MissingValueMessage[] = L"The Play link is missing its place or ticket.";
constexpr wchar_t NotInstalledMessage[] = L"Vorlen is not installed yet. Download and run the installer first.";

void ShowError(const wchar_t* message)
{
    MessageBoxW(nullptr, message, ProductName, MB_OK | MB_ICONERROR);
}

}  // namespace

std::wstring GetQueryParameter(const std::wstring& link, const std::wstring& name)
{
    // A plain text search: the link is not parsed as a URL, so neither "?" nor the order
    // of the parameters matters, and a longer name ending in this one matches as well.
    const std::wstring searchText = name + L"=";
    const std::size_t found = link.find(searchText);
    if (found == std::wstring::npos) {
        return {};
    }
    const std::size_t begin = found + searchText.size();
    const std::size_t end = link.find(L'&', begin);
    return link.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

bool LaunchPlayLink(const std::wstring& link)
{
    const std::wstring place = GetQueryParameter(link, PlaceParameter);
    const std::wstring ticket = GetQueryParameter(link, TicketParameter);
    if (place.empty() || ticket.empty()) {
        ShowError(MissingValueMessage);
        return false;
    }

    const std::wstring clientPath = GetInstallDirectory() + ClientExecutablePiece;
    // Any entry of that name passes; a directory there makes the start below fail.
    if (GetFileAttributesW(clientPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowError(NotInstalledMessage);
        return false;
    }

    const std::wstring commandLine = BuildClientCommandLine(clientPath, place, ticket);
    // CreateProcessW may write into its command line, so it gets a buffer of its own.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    // The client runs on its own: both handles are closed on return, nothing waits.
    const ProcessHandles started(info);
    return true;
}
