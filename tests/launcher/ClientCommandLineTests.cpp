// Whatever a link carries, the client receives exactly six arguments after its path, with
// place and ticket intact. Checked in-process with Windows' own splitter for thousands of
// hostile links, and for a few by starting the sample client for real.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <random>

#include "launcher/ClientCommandLine.h"
#include "launcher/PlayLink.h"
#include "tests/launcher/PlayLinkBench.h"

namespace {

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> arguments(argv, argv + (argv ? count : 0));
    LocalFree(argv);
    return arguments;
}

// Everything a web page might put into a value except "&", which ends it. The letters
// cannot spell "place=" or "ticket=", so a value never hides the other parameter.
class HostileText {
public:
    explicit HostileText(unsigned seed) : random_(seed) {}

    std::wstring Next()
    {
        static const std::wstring pieces[] = {
            L" ",  L"\t", L"\"", L"\\", L"\\\\\\", L"\\\"", L"%", L"%20", L"+", L"#", L"^", L"=",
            L"?",  L"/",  L":",  L"|",  L"<",     L">",    L"!", L"'",   L"(", L")", L"*", L"a",
            L"Z",  L"0",  L"9",  L"\u00e9", L"\u4e2d", L"\u00a0", L"\U0001F600", L"\U00010348",
        };
        std::wstring text;
        const int length = std::uniform_int_distribution<int>(1, 16)(random_);
        for (int i = 0; i < length; ++i) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random_)];
        }
        return text;
    }

    bool Coin() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }

private:
    std::mt19937 random_;
};

class ClientCommandLine : public bench::CleanInstallTest {};

TEST_F(ClientCommandLine, HostileLinksGiveExactlySixIntactArguments)
{
    ASSERT_TRUE(bench::InstallSampleClient());
    HostileText hostile(20261215);
    constexpr int Rounds = 3000;
    constexpr int RealStartEvery = 500;
    for (int round = 0; round < Rounds; ++round) {
        const std::wstring place = hostile.Next(), ticket = hostile.Next();
        const std::wstring prefix = hostile.Coin() ? L"plyclient:?" : L"plyclient:";
        const std::wstring link = hostile.Coin() ? prefix + L"place=" + place + L"&ticket=" + ticket
                                                 : prefix + L"ticket=" + ticket + L"&place=" + place;
        SCOPED_TRACE(testing::PrintToString(link));
        ASSERT_EQ(GetQueryParameter(link, L"place"), place);
        ASSERT_EQ(GetQueryParameter(link, L"ticket"), ticket);

        const std::vector<std::wstring> expected = bench::ExpectedClientArguments(place, ticket);
        const std::wstring commandLine = BuildClientCommandLine(bench::ClientPath(), place, ticket);
        ASSERT_EQ(SplitCommandLine(commandLine), expected);

        if (round % RealStartEvery == 0) {
            bench::ForgetLaunchRecord();
            ASSERT_TRUE(LaunchPlayLink(link));
            const test::LaunchRecord record = bench::WaitForLaunchRecord();
            ASSERT_TRUE(record.present);
            EXPECT_EQ(record.commandLine, commandLine);
            EXPECT_EQ(record.arguments, expected);
        }
    }
}

}  // namespace
