#include "tests/support/PlayLinkShell.h"

#include <vector>

namespace test {

std::wstring RegisteredOpenCommand()
{
    DWORD size = 0;
    const wchar_t key[] = L"Software\\Classes\\plyclient\\shell\\open\\command";
    if (RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1);
    if (RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    return value.data();
}

StartedProcess OpenPlayLink(const std::wstring& link)
{
    std::wstring command = RegisteredOpenCommand();
    const std::size_t placeholder = command.find(L"%1");
    if (placeholder == std::wstring::npos) {
        return {};
    }
    command.replace(placeholder, 2, link);
    return StartProcess(L"", command);
}

}  // namespace test
