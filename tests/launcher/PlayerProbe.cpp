// The program with one extra door for tests: "--register <directory>" runs the Play-link
// registration step alone (the whole installation needs a download server); any other
// tail goes through the program's own mode dispatch, so the handler copy it makes is a
// working Play-link handler.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/ModeDispatch.h"
#include "installer/PlayLinkRegistration.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLineTail, int)
{
    constexpr std::wstring_view RegisterSwitch = L"--register ";
    const std::wstring_view tail = commandLineTail ? commandLineTail : L"";
    if (tail.starts_with(RegisterSwitch)) {
        return RegisterPlayLinkHandler(std::wstring(tail.substr(RegisterSwitch.size()))) ? 0 : 1;
    }
    return RunChosenMode(commandLineTail);
}
