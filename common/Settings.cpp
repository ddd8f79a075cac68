#include "common/Settings.h"

namespace {

std::vector<std::wstring> InitRedirectedHostNames()
{
    static constexpr const wchar_t* hostNames[] = {
        VORLEN_API_HOST,                              // API
        L"logging." VORLEN_GAME_DOMAIN,               // logging service
        L"clientsettings." VORLEN_GAME_DOMAIN,        // client-settings API
        L"versioncompatibility." VORLEN_GAME_DOMAIN,  // version-compatibility API
        L"data." VORLEN_GAME_DOMAIN,                  // data
        L"clientsettingscdn." VORLEN_GAME_DOMAIN,     // client-settings content delivery
        L"ephemeralcounters." VORLEN_GAME_DOMAIN,     // ephemeral-counters API
        L"metrics." VORLEN_GAME_DOMAIN,               // metrics
        L"gamejoin." VORLEN_GAME_DOMAIN,              // game join
        L"auth." VORLEN_GAME_DOMAIN,                  // authentication
    };
    std::vector<std::wstring> list;
    list.reserve(std::size(hostNames));
    for (const wchar_t* name : hostNames) {
        list.emplace_back(name);
    }
    return list;
}

}  // namespace

// The runtime destroys the list at process exit, after wWinMain has returned.
const std::vector<std::wstring> RedirectedHostNames = InitRedirectedHostNames();
