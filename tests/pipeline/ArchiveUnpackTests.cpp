// The unpack step: PowerShell literals, the command line, the progress formula, the file
// count on real folders, and unpacking through the prefix's PowerShell.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/DirectoryTree.h"
#include "installer/ArchiveUnpack.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PowerShellLiteral, DoublesEverySingleQuoteAndNothingElse)
{
    struct Case {
        std::wstring text;
        std::wstring literal;
    };
    const Case cases[] = {
        {L"", L"''"},
        {L"C:\\Users\\Ann\\AppData", L"'C:\\Users\\Ann\\AppData'"},
        {L"O'Brien", L"'O''Brien'"},
        {L"''", L"''''''"},
        {L"a\u2018b\u2019c\u201Ad\u201Be", L"'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
        {L"$env:x `n \"q\" \\", L"'$env:x `n \"q\" \\'"},
        {L"\u201C\u201D", L"'\u201C\u201D'"},  // double typographic quotes end no verbatim literal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotePowerShellLiteral(c.text), c.literal) << test::ToUtf8(c.text);
    }
}

TEST(UnpackCommand, IsTheThreeStatementsWithQuotedPaths)
{
    EXPECT_EQ(UnpackCommandLine(L"C:\\Users\\O'Neil\\AppData\\Local\\Vorlen\\client",
                                L"C:\\Users\\O'Neil\\AppData\\Local\\Vorlen\\client.zip"),
              L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"$ErrorActionPreference='Stop'; "
              L"Remove-Item -LiteralPath 'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' -Recurse -Force "
              L"-ErrorAction SilentlyContinue; New-Item -ItemType Directory -Force -Path "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' | Out-Null; Expand-Archive -LiteralPath "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client.zip' -DestinationPath "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' -Force\"");
    EXPECT_EQ(PowerShellPath(), L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(UnpackProgress, FollowsTheFileCountFrom76To93)
{
    const struct {
        std::uint64_t files;
        int percent;
    } cases[] = {{0, 76}, {70, 76}, {71, 77}, {596, 84}, {1191, 92}, {1192, 93}, {5000, 93},
                 {~std::uint64_t{0}, 93}};
    for (const auto& c : cases) {
        EXPECT_EQ(UnpackPercent(c.files), c.percent) << c.files << " files";
    }
}

TEST(CountFiles, CountsEveryNonDirectoryEntryAtAnyDepth)
{
    test::ScratchFolder scratch(test::CurrentTestName());
    const std::wstring& root = scratch.path;
    ASSERT_TRUE(CreateDirectoryTree(root + L"\\a\\b\\c"));
    ASSERT_TRUE(CreateDirectoryTree(root + L"\\empty"));
    ASSERT_TRUE(CreateDirectoryTree(root + L"\\hidden folder"));
    const wchar_t* files[] = {L"\\top.txt", L"\\a\\one", L"\\a\\b\\two", L"\\a\\b\\c\\three",
                              L"\\hidden folder\\inside", L"\\a\\.dotfile", L"\\hidden", L"\\system"};
    for (const wchar_t* file : files) {
        ASSERT_TRUE(test::WriteFileBytes(root + file, "x"));
    }
    SetFileAttributesW((root + L"\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((root + L"\\system").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((root + L"\\hidden folder").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(CountFilesRecursive(root), std::size(files));
    EXPECT_EQ(CountFilesRecursive(root + L"\\a\\b"), 2u);
    EXPECT_EQ(CountFilesRecursive(root + L"\\empty"), 0u);
    EXPECT_EQ(CountFilesRecursive(root + L"\\missing"), 0u);
    EXPECT_EQ(CountFilesRecursive(root + L"\\top.txt"), 0u) << "a file is no folder to list";
}

}  // namespace
