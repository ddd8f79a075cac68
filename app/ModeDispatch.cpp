/*
 * Reads the command-line tail once, picks between the Play-link launcher and the installer, and
 * hands that mode only the fields it uses; RunChosenMode maps the mode's success flag to exit code
 * 0 or 1.
 */
#include "app/ModeDispatch.h"

#include <string_view>

#include "installer/InstallerFrontEnd.h"
#include "launcher/PlayLink.h"

namespace {

constexpr std::wstring_view PlayLinkPrefix = L"plyclient:";
constexpr std::wstring_view SilentSwitch = L"--silent";

}  // namespace

ModeChoice ChooseMode(const wchar_t* tail)
{
    const std::wstring text = tail ? tail : L"";
    const bool silent = text.find(SilentSwitch) != std::wstring::npos;
    // Only an exact match of the whole tail counts, unlike the silent switch, which counts
    // anywhere in the tail.
    const bool elevatedCopy = text == ElevatedSwitch;
    // The registered open command passes the link in one pair of quotes.
    std::wstring link = text;
    if (link.size() >= 2 && link.front() == L'"' && link.back() == L'"') {
        link = link.substr(1, link.size() - 2);
    }
    // The tail "\"plyclient:place=1818&ticket=T1\"" loses its quotes and matches this
    // case-sensitive prefix, so the launcher gets plyclient:place=1818&ticket=T1.
    if (link.starts_with(PlayLinkPrefix)) {
        return {ProgramMode::Launcher, silent, elevatedCopy, link};
    }
    // Any other tail, including a null or empty one, runs the installer.
    return {ProgramMode::Installer, silent, elevatedCopy, {}};
}

int RunChosenMode(const wchar_t* tail)
{
    const ModeChoice choice = ChooseMode(tail);
    const bool succeeded = choice.mode == ProgramMode::Launcher ? LaunchPlayLink(choice.link)
                                                                : RunInstaller(choice.silent, choice.elevatedCopy);
    return succeeded ? 0 : 1;
}
