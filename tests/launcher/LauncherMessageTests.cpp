// The launcher's two message boxes, read from a real box of a separate launcher process and
// pressed from here, and a start that fails without any box.
#include <gtest/gtest.h>

#include "common/CommandLineQuoting.h"
#include "common/Settings.h"
#include "tests/launcher/PlayLinkBench.h"

namespace {

constexpr wchar_t MissingValueMessage[] = L"The Play link is missing its place or ticket.";
constexpr wchar_t NotInstalledMessage[] = L"Vorlen is not installed yet. Download and run the installer first.";

// The program as the shell starts it for a link: the link in one pair of quotes.
test::StartedProcess StartLauncher(const std::wstring& link)
{
    const std::wstring program = bench::BuiltProgram(L"tests\\VorlenInstallerTest.exe");
    return test::StartProcess(program, QuoteArgument(program) + L" \"" + link + L"\"");
}

class LauncherMessages : public bench::CleanInstallTest {};

struct BoxCase {
    const wchar_t* link;
    bool clientInstalled;
    const wchar_t* message;
};

TEST_F(LauncherMessages, ShowErrorBoxWithOneOkAndExitWithOne)
{
    const BoxCase cases[] = {
        // the missing-value box comes before any look at the installation
        {L"plyclient:?place=1818", false, MissingValueMessage},
        {L"plyclient:?place=&ticket=Ab12", true, MissingValueMessage},
        {L"plyclient:?place=1818&ticket=Ab12", false, NotInstalledMessage},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        test::DeleteTree(bench::InstallDirectory());
        if (c.clientInstalled) {
            ASSERT_TRUE(bench::InstallSampleClient());
        }
        bench::ForgetLaunchRecord();
        const test::StartedProcess launcher = StartLauncher(c.link);
        ASSERT_TRUE(launcher.process);
        const HWND box = test::WaitForMessageBox(ProductName, 20000, launcher.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(test::MessageBoxText(box), c.message);
        EXPECT_EQ(test::MessageBoxIcon(box), test::BoxIcon::Error);
        EXPECT_EQ(test::MessageBoxButtons(box), std::vector<std::wstring>{L"OK"});
        test::PressOk(box);
        EXPECT_EQ(test::WaitForExit(launcher, 20000), 1u);
        EXPECT_FALSE(test::FileExists(bench::LaunchRecordPath()));
    }
}

TEST_F(LauncherMessages, DirectoryAtClientPathFailsWithoutBox)
{
    ASSERT_TRUE(CreateDirectoryW(bench::InstallDirectory().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((bench::InstallDirectory() + L"\\client").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(bench::ClientPath().c_str(), nullptr));
    // A box would keep the launcher from ending on its own.
    const test::StartedProcess launcher = StartLauncher(L"plyclient:?place=1818&ticket=Ab12");
    EXPECT_EQ(test::WaitForExit(launcher, 20000), 1u);
}

}  // namespace
