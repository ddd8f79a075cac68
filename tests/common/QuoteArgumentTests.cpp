// QuoteArgument read back by Windows' own splitter, CommandLineToArgvW.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <random>
#include <string>
#include <vector>

#include "common/CommandLineQuoting.h"

namespace {

// Splits "x <quoted>" the way a Windows program's start-up code does; argv[0] is the "x".
std::vector<std::wstring> SplitAfterProgram(const std::wstring& arguments)
{
    // The leading "x " gives CommandLineToArgvW a program name, which it splits by different rules
    // than the arguments that follow.
    const std::wstring commandLine = L"x " + arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result;
    for (int i = 1; i < count; ++i) {
        result.emplace_back(argv[i]);
    }
    LocalFree(argv);
    return result;
}

struct QuoteCase {
    const wchar_t* text;
    const wchar_t* quoted;
};

TEST(QuoteArgument, WindowsCommandLineRules)
{
    const QuoteCase cases[] = {
        {L"", L"\"\""},
        {L"C:\\Program Files\\Vorlen\\VorlenPlayer.exe", L"\"C:\\Program Files\\Vorlen\\VorlenPlayer.exe\""},
        {L"plain", L"\"plain\""},
        {L"ends\\", L"\"ends\\\\\""},
        {L"ends\\\\", L"\"ends\\\\\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\b\\\\c", L"\"a\\b\\\\c\""},
        {L"tab\there", L"\"tab\there\""},
        {L"\"", L"\"\\\"\""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(QuoteArgument(c.text), c.quoted) << "text: " << testing::PrintToString(std::wstring(c.text));
        const std::vector<std::wstring> back = SplitAfterProgram(QuoteArgument(c.text));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], c.text);
    }
}

TEST(QuoteArgument, HostileTextsReadBackAsOneEqualArgument)
{
    // The alphabet holds characters that matter when a command line is split or passed through a
    // shell, such as space, tab, quote, a run of backslashes and shell metacharacters, plus
    // non-ASCII letters.
    const std::wstring alphabet = L" \t\"\\\\\\%&^|<>()!a1=/?#+~'\u00e9\u00df\u4e2d\u2019";
    const std::wstring surrogatePair = L"\U0001F600";
    // The fixed seed makes the 4000 rounds the same on every run, so a failing text repeats.
    std::mt19937 random(20261215);
    for (int round = 0; round < 4000; ++round) {
        std::wstring text;
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < length; ++i) {
            // The upper bound is inclusive, so pick can equal alphabet.size(), and that value
            // appends the surrogate pair.
            const int pick = std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()))(random);
            if (pick == static_cast<int>(alphabet.size())) {
                text += surrogatePair;
            } else {
                text += alphabet[pick];
            }
        }
        const std::vector<std::wstring> back = SplitAfterProgram(QuoteArgument(text));
        ASSERT_EQ(back.size(), 1u) << "text: " << testing::PrintToString(text);
        ASSERT_EQ(back[0], text);
    }
}

}  // namespace
