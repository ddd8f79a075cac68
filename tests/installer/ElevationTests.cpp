// The real administrator test and shell start, as Wine does them: Wine counts every process
// as an administrator, and its shell starts a program for the "runas" verb.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/DirectoryTree.h"
#include "installer/Elevation.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Elevation, WineCountsTheProcessAsAdministrator)
{
    EXPECT_TRUE(IsAdministrator());
}

TEST(Elevation, TheShellStartsTheProgramWithItsParameters)
{
    // A path with blanks, as an install below a user's profile may have.
    const std::wstring folder = L"C:\\vorlen-tests\\elevated copy";
    test::DeleteTree(folder);
    ASSERT_TRUE(CreateDirectoryTree(folder));
    const std::wstring program = folder + L"\\Vorlen Setup.exe";
    ASSERT_TRUE(CopyFileW((test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe").c_str(), program.c_str(),
                          FALSE));

    ASSERT_TRUE(StartWithShellVerb(L"runas", program, L"--elevated"));
    const std::wstring recordPath = folder + L"\\launch-record.txt";
    ASSERT_TRUE(test::WaitUntil([&] { return test::FileExists(recordPath); }, 30000));
    const test::LaunchRecord record = test::ReadLaunchRecord(recordPath);
    ASSERT_EQ(record.arguments.size(), 2u) << test::ToUtf8(record.commandLine);
    EXPECT_EQ(record.arguments[0], program);
    EXPECT_EQ(record.arguments[1], L"--elevated");
}

}  // namespace
