// Choosing the mode from the command-line tail, as a table.
#include <gtest/gtest.h>

#include "app/ModeDispatch.h"

namespace {

struct DispatchCase {
    const wchar_t* tail;
    ProgramMode mode;
    bool silent;
    bool elevatedCopy;  // exactly "--elevated", as the installer's own relaunch passes it
    const wchar_t* link;
};

TEST(ModeDispatch, ChoosesModeFromTheTailAlone)
{
    // Each row fixes a rule for ChooseMode. "--silent" counts anywhere in the tail, even inside
    // other text or quotes, but only in lower case. elevatedCopy needs the tail to be exactly
    // "--elevated". Launcher mode needs the tail to start with lower-case "plyclient:", either
    // bare or inside one outer pair of quotes that is stripped while inner quotes stay. An
    // unclosed leading quote, a leading space or another case falls back to Installer. A bare link
    // keeps any trailing text such as " --silent".
    const DispatchCase cases[] = {
        {nullptr, ProgramMode::Installer, false, false, L""},
        {L"", ProgramMode::Installer, false, false, L""},
        {L"unrelated arguments", ProgramMode::Installer, false, false, L""},
        {L"--silent", ProgramMode::Installer, true, false, L""},
        {L"x--silenty", ProgramMode::Installer, true, false, L""},
        {L"\"--silent\"", ProgramMode::Installer, true, false, L""},
        {L"--SILENT", ProgramMode::Installer, false, false, L""},
        {L"--elevated", ProgramMode::Installer, false, true, L""},
        {L"\"--elevated\"", ProgramMode::Installer, false, false, L""},
        {L"--elevated ", ProgramMode::Installer, false, false, L""},
        {L"--elevatedx", ProgramMode::Installer, false, false, L""},
        {L"--elevated --silent", ProgramMode::Installer, true, false, L""},
        {L"plyclient:place=1&ticket=2", ProgramMode::Launcher, false, false, L"plyclient:place=1&ticket=2"},
        {L"\"plyclient:place=1&ticket=2\"", ProgramMode::Launcher, false, false, L"plyclient:place=1&ticket=2"},
        {L"\"plyclient:place=\"1\"&ticket=2\"", ProgramMode::Launcher, false, false, L"plyclient:place=\"1\"&ticket=2"},
        {L"\"plyclient:place=1&ticket=2", ProgramMode::Installer, false, false, L""},
        {L"\"\"", ProgramMode::Installer, false, false, L""},
        {L"\"", ProgramMode::Installer, false, false, L""},
        {L"PLYCLIENT:place=1&ticket=2", ProgramMode::Installer, false, false, L""},
        {L"Plyclient:place=1&ticket=2", ProgramMode::Installer, false, false, L""},
        {L"plyclient:place=1&ticket=2 --silent", ProgramMode::Launcher, true, false, L"plyclient:place=1&ticket=2 --silent"},
        {L"--silent plyclient:place=1&ticket=2", ProgramMode::Installer, true, false, L""},
        {L" plyclient:place=1&ticket=2", ProgramMode::Installer, false, false, L""},
        {L"plyclient:", ProgramMode::Launcher, false, false, L"plyclient:"},
        {L"plyclient", ProgramMode::Installer, false, false, L""},
    };
    for (const DispatchCase& c : cases) {
        // A null tail is shown as "(null)" only in failure messages, since a null pointer cannot
        // build a wstring; ChooseMode itself still receives the null.
        const std::wstring tail = c.tail ? c.tail : L"(null)";
        const ModeChoice choice = ChooseMode(c.tail);
        EXPECT_EQ(choice.mode, c.mode) << testing::PrintToString(tail);
        EXPECT_EQ(choice.silent, c.silent) << testing::PrintToString(tail);
        EXPECT_EQ(choice.elevatedCopy, c.elevatedCopy) << testing::PrintToString(tail);
        // The link is compared only for Launcher rows, so ChooseMode may leave anything in it when
        // it picks the installer.
        if (c.mode == ProgramMode::Launcher) {
            EXPECT_EQ(choice.link, c.link) << testing::PrintToString(tail);
        }
    }
}

}  // namespace
