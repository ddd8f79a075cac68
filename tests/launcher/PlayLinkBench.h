// What the launcher and registration tests share: the installation they work on, the
// programs they start, and a prefix left as they found it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace bench {

inline constexpr wchar_t SchemeKey[] = L"Software\\Classes\\plyclient";
inline constexpr wchar_t CommandKey[] = L"Software\\Classes\\plyclient\\shell\\open\\command";

std::wstring InstallDirectory();
std::wstring ClientPath();        // where the launcher looks for the client
std::wstring LaunchRecordPath();  // what the sample client writes there when started
// A program of the build tree, by its path below the build directory.
std::wstring BuiltProgram(const wchar_t* relativePath);

// Copies the sample client to ClientPath().
bool InstallSampleClient();
// The record of the client's next start, waited for; the old one is deleted first by
// ForgetLaunchRecord.
void ForgetLaunchRecord();
test::LaunchRecord WaitForLaunchRecord();

// What the client must receive for a place and a ticket: its path and the six arguments.
std::vector<std::wstring> ExpectedClientArguments(const std::wstring& place, const std::wstring& ticket);

// Each test starts without an installation or a plyclient key and leaves none behind.
class CleanInstallTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace bench
