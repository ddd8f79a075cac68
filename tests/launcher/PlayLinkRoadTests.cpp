// The whole road of a Play link in the prefix: the handler copy registers the scheme, the
// link is opened the shell's way through the registered open command, the copy runs in
// launcher mode and the client records what it received.
#include <gtest/gtest.h>

#include "common/CommandLineQuoting.h"
#include "tests/launcher/PlayLinkBench.h"

namespace {

class PlayLinkRoad : public bench::CleanInstallTest {};

struct RoadCase {
    const wchar_t* link;
    const wchar_t* place;
    const wchar_t* ticket;
};

TEST_F(PlayLinkRoad, OpenedLinkStartsClientWithItsPlaceAndTicket)
{
    ASSERT_TRUE(bench::InstallSampleClient());
    const std::wstring probe = bench::BuiltProgram(L"tests\\launcher\\PlayerProbe.exe");
    ASSERT_EQ(test::RunProcess(probe, QuoteArgument(probe) + L" --register " + bench::InstallDirectory()), 0u);

    const RoadCase cases[] = {
        {L"plyclient:?place=1818&ticket=Ab12", L"1818", L"Ab12"},
        // ticket first, percent escapes, "+", blanks, a tab, a "#" part and non-ASCII, undecoded
        {L"plyclient://join/?ticket=T%20k+1 \t\u00e9\U0001F600#x&place=77/", L"77/",
         L"T%20k+1 \t\u00e9\U0001F600#x"},
        // quotes and backslash runs, one ending the link, try to break out of the argument
        {L"plyclient:?place=\" -t evil \"\\\\&ticket=a\\\"b\\\\", L"\" -t evil \"\\\\", L"a\\\"b\\\\"},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        const std::wstring commandLine = test::ShellOpenCommandLine(L"plyclient", c.link);
        ASSERT_FALSE(commandLine.empty());
        bench::ForgetLaunchRecord();
        EXPECT_EQ(test::RunProcess(L"", commandLine, 20000), 0u);
        const test::LaunchRecord record = bench::WaitForLaunchRecord();
        ASSERT_TRUE(record.present);
        EXPECT_EQ(record.arguments, bench::ExpectedClientArguments(c.place, c.ticket));
    }
}

}  // namespace
