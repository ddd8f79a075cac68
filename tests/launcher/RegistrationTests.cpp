// RegisterPlayLinkHandler against the real registry and real files. In this process the
// handler copy is a copy of the test program itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

#include "common/CommandLineQuoting.h"
#include "common/InstallLayout.h"
#include "installer/PlayLinkRegistration.h"
#include "tests/launcher/CopyFileSeam.h"
#include "tests/launcher/PlayLinkBench.h"

namespace {

void ExpectStringValue(const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
    const test::RegistryValue value = test::ReadRegistryValue(HKEY_CURRENT_USER, key, name);
    ASSERT_TRUE(value.present) << testing::PrintToString(std::wstring(key)) << " " << (name ? name : L"(default)");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.bytes, test::RegistryTextBytes(text));
}

void ExpectSchemeValues()
{
    ExpectStringValue(bench::SchemeKey, nullptr, L"URL:Vorlen Protocol");
    ExpectStringValue(bench::SchemeKey, L"URL Protocol", L"");
}

std::wstring OpenCommandFor(const std::wstring& directory)
{
    return L"\"" + directory + L"\\VorlenPlayer.exe\" \"%1\"";
}

// Directories of these tests live outside the install directory and are removed afterwards.
class Registration : public bench::CleanInstallTest {
protected:
    void TearDown() override
    {
        for (const std::wstring& directory : created_) {
            test::DeleteTree(directory);
        }
        bench::CleanInstallTest::TearDown();
    }

    std::wstring MakeDirectory(const std::wstring& top, const std::wstring& below = L"")
    {
        created_.push_back(top);
        CreateDirectoryW(top.c_str(), nullptr);
        if (!below.empty()) {
            CreateDirectoryW((top + below).c_str(), nullptr);
        }
        return top + below;
    }

    const std::string ownBytes_ = test::ReadFileBytes(GetModulePath());

private:
    std::vector<std::wstring> created_;
};

TEST_F(Registration, WritesCopyAndThreeStringValuesWithExactSizes)
{
    struct DirectoryCase {
        const wchar_t* top;
        const wchar_t* below;
        DWORD commandBytes;
    };
    const DirectoryCase cases[] = {
        {L"C:\\Vorlen", L"", 68},
        {L"C:\\Vorlen Tests", L"\\with  blanks here", 0},
    };
    for (const DirectoryCase& c : cases) {
        const std::wstring directory = MakeDirectory(c.top, c.below);
        SCOPED_TRACE(testing::PrintToString(directory));
        ASSERT_TRUE(RegisterPlayLinkHandler(directory));

        EXPECT_EQ(test::ReadRegistryValue(HKEY_CURRENT_USER, bench::SchemeKey, nullptr).bytes.size(), 40u);
        EXPECT_EQ(test::ReadRegistryValue(HKEY_CURRENT_USER, bench::SchemeKey, L"URL Protocol").bytes.size(), 2u);
        ExpectSchemeValues();
        const std::wstring command = OpenCommandFor(directory);
        ExpectStringValue(bench::CommandKey, nullptr, command);
        if (c.commandBytes != 0) {
            EXPECT_EQ(test::ReadRegistryValue(HKEY_CURRENT_USER, bench::CommandKey, nullptr).bytes.size(),
                      c.commandBytes);
        }
        // The program path stays one argument, blanks and all.
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(command.c_str(), &count);
        ASSERT_EQ(count, 2);
        EXPECT_STREQ(argv[0], (directory + L"\\VorlenPlayer.exe").c_str());
        EXPECT_STREQ(argv[1], L"%1");
        LocalFree(argv);

        EXPECT_EQ(test::ReadFileBytes(directory + L"\\VorlenPlayer.exe"), ownBytes_);
        test::DeleteRegistryTree(HKEY_CURRENT_USER, bench::SchemeKey);
    }
}

TEST_F(Registration, SecondRunReplacesCopyAndValuesAndKeepsForeignOnes)
{
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    ASSERT_TRUE(RegisterPlayLinkHandler(directory));

    ASSERT_TRUE(test::WriteFileBytes(directory + L"\\VorlenPlayer.exe", "stale copy"));
    UniqueKey scheme, command, icon;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, bench::SchemeKey, 0, KEY_SET_VALUE, scheme.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(scheme.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"old"), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(scheme.get(), L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"kept"), 10),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, bench::CommandKey, 0, KEY_SET_VALUE, command.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(command.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"old"), 8),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient\\DefaultIcon", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, icon.put(), nullptr),
              ERROR_SUCCESS);
    scheme.reset();
    command.reset();
    icon.reset();

    ASSERT_TRUE(RegisterPlayLinkHandler(directory));
    EXPECT_EQ(test::ReadFileBytes(directory + L"\\VorlenPlayer.exe"), ownBytes_);
    ExpectSchemeValues();
    ExpectStringValue(bench::CommandKey, nullptr, OpenCommandFor(directory));
    ExpectStringValue(bench::SchemeKey, L"Foreign", L"kept");
    EXPECT_TRUE(test::RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient\\DefaultIcon"));
}

// Windows refuses a lasting key below a volatile one (ERROR_CHILD_MUST_BE_VOLATILE), and
// so does Wine: a volatile "shell" key makes "shell\open\command" impossible to create
// while the scheme key itself stays writable.
TEST_F(Registration, UncreatableCommandKeyFailsAndKeepsSchemeValues)
{
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    UniqueKey scheme, shell;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, bench::SchemeKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, scheme.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(scheme.get(), L"shell", 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr, shell.put(),
                              nullptr),
              ERROR_SUCCESS);
    shell.reset();
    scheme.reset();

    EXPECT_FALSE(RegisterPlayLinkHandler(directory));
    ExpectSchemeValues();
    EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient\\shell\\open"));
    EXPECT_EQ(test::ReadFileBytes(directory + L"\\VorlenPlayer.exe"), ownBytes_);
}

TEST_F(Registration, FailedCopyLeavesRegistryUntouched)
{
    EXPECT_FALSE(RegisterPlayLinkHandler(L"C:\\Vorlen Tests\\missing directory"));
    EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, bench::SchemeKey));
}

// A copy cut short by a full disk keeps the earlier installation's handler whole, so its
// registered Play links go on working, and leaves no part-copy behind.
TEST_F(Registration, CopyCutShortKeepsTheEarlierHandler)
{
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    const std::wstring handler = directory + L"\\VorlenPlayer.exe";
    ASSERT_TRUE(test::WriteFileBytes(handler, "earlier handler"));
    seam::copyFile = {true, 0};
    const bool registered = RegisterPlayLinkHandler(directory);
    seam::copyFile.cutShort = false;
    EXPECT_FALSE(registered);
    EXPECT_EQ(seam::copyFile.calls, 1);
    EXPECT_EQ(test::ReadFileBytes(handler), "earlier handler");
    EXPECT_FALSE(test::FileExists(handler + L".vorlen-new"));
    EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, bench::SchemeKey));
}

// A repair run: the installed handler copy registers itself. The copy onto the running
// file is skipped, however the directory is spelt, and the step succeeds.
TEST_F(Registration, HandlerCopyRegisteringItselfKeepsItsFile)
{
    const std::wstring probe = bench::BuiltProgram(L"tests\\launcher\\PlayerProbe.exe");
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    const std::wstring handler = directory + L"\\VorlenPlayer.exe";
    ASSERT_EQ(test::RunProcess(probe, QuoteArgument(probe) + L" --register " + directory), 0u);
    const std::string probeBytes = test::ReadFileBytes(probe);
    ASSERT_EQ(test::ReadFileBytes(handler), probeBytes);

    std::wstring upperCase = directory;
    for (wchar_t& c : upperCase) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    for (const std::wstring& spelling : {directory, upperCase + L"\\."}) {
        SCOPED_TRACE(testing::PrintToString(spelling));
        test::DeleteRegistryTree(HKEY_CURRENT_USER, bench::SchemeKey);
        EXPECT_EQ(test::RunProcess(handler, QuoteArgument(handler) + L" --register " + spelling), 0u);
        EXPECT_EQ(test::ReadFileBytes(handler), probeBytes);
        ExpectSchemeValues();
        ExpectStringValue(bench::CommandKey, nullptr, OpenCommandFor(spelling));
    }
}

}  // namespace
