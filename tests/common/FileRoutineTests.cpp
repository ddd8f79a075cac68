// The shared path and file routines, for real in the test prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "common/Utf8File.h"
#include "tests/support/TestSupport.h"

namespace {

class Scratch : public testing::Test {
protected:
    void SetUp() override
    {
        root = L"C:\\vorlen-tests\\" + test::FromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        test::DeleteTree(root);
        ASSERT_TRUE(CreateDirectoryTree(root));
    }
    std::wstring root;
};

std::wstring LocalAppData()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

TEST(InstallLayout, InstallDirectoryIsLocalAppDataVorlen)
{
    const std::wstring directory = GetInstallDirectory();
    EXPECT_EQ(directory, LocalAppData() + L"\\Vorlen");
    EXPECT_NE(directory.back(), L'\\');
}

TEST(InstallLayout, InstallDirectoryFallsBackWhenTheFolderIsUnknown)
{
    // Point the account's local application-data folder at nothing for a moment.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    wchar_t saved[1024] = {};
    DWORD savedSize = sizeof saved, savedType = 0;
    const bool hadValue = RegQueryValueExW(key, L"Local AppData", nullptr, &savedType,
                                           reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;
    const wchar_t bogus[] = L"Q:\\no\\such\\folder";
    RegSetValueExW(key, L"Local AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(bogus), sizeof bogus);
    wchar_t probe[MAX_PATH] = {};
    const HRESULT lookup = SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, probe);
    const std::wstring directory = GetInstallDirectory();
    if (hadValue) {
        RegSetValueExW(key, L"Local AppData", 0, savedType, reinterpret_cast<const BYTE*>(saved), savedSize);
    } else {
        RegDeleteValueW(key, L"Local AppData");
    }
    RegCloseKey(key);
    if (SUCCEEDED(lookup)) {
        GTEST_SKIP() << "this Wine answers the lookup anyway";
    }
    EXPECT_EQ(directory, L"C:\\Vorlen");
}

TEST(InstallLayout, ModulePathNamesThisProgram)
{
    const std::wstring path = GetModulePath();
    EXPECT_TRUE(path.ends_with(L"\\common_tests.exe")) << test::ToUtf8(path);
    EXPECT_TRUE(test::FileExists(path));
}

TEST_F(Scratch, CreateDirectoryTreeCases)
{
    test::WriteFileBytes(root + L"\\file", "x");
    struct Case {
        std::wstring path;
        bool result;
        std::wstring mustExist;
    } cases[] = {
        {root, true, root},
        {root + L"\\file", true, root + L"\\file"},
        {root + L"\\a\\b\\c", true, root + L"\\a\\b\\c"},
        {root + L"\\trailing\\", true, root + L"\\trailing"},
        {root + L"/slash/deeper", true, root + L"\\slash\\deeper"},
        {root + L"\\mixed/one\\two", true, root + L"\\mixed\\one\\two"},
        {L"", false, L""},
        {L"Q:\\vorlen\\nowhere", false, L""},
        {L"\\vorlen-no-parent-level", false, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateDirectoryTree(c.path), c.result) << test::ToUtf8(c.path);
        if (!c.mustExist.empty()) {
            EXPECT_TRUE(test::FileExists(c.mustExist)) << test::ToUtf8(c.mustExist);
        }
    }
    EXPECT_FALSE(test::FileExists(L"C:\\vorlen-no-parent-level"));
    EXPECT_FALSE(test::FileExists(root + L"\\file\\x"));
    EXPECT_FALSE(CreateDirectoryTree(root + L"\\file\\below"));
}

TEST_F(Scratch, WriteUtf8FileWritesExactBytesWithoutMark)
{
    const std::wstring path = root + L"\\out.txt";
    const std::wstring text = L"line one\r\nzwei \u00fc\u00df \u4e2d \U0001F600\r\n";
    ASSERT_TRUE(WriteUtf8File(path, text));
    EXPECT_EQ(test::ReadFileBytes(path), test::ToUtf8(text));
    EXPECT_EQ(test::ReadFileBytes(path).substr(0, 4), "line");

    ASSERT_TRUE(WriteUtf8File(path, L""));
    EXPECT_TRUE(test::FileExists(path));
    EXPECT_EQ(test::ReadFileBytes(path), "");

    ASSERT_TRUE(WriteUtf8File(root + L"\\new-empty.txt", L""));
    EXPECT_TRUE(test::FileExists(root + L"\\new-empty.txt"));
    EXPECT_FALSE(test::FileExists(path + L".vorlen-new"));
}

TEST_F(Scratch, WriteUtf8FileReplacesWholeAndKeepsAttributes)
{
    const std::wstring path = root + L"\\hosts";
    ASSERT_TRUE(test::WriteFileBytes(path, std::string(5000, 'o')));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteUtf8File(path, L"short\r\n"));
    EXPECT_EQ(test::ReadFileBytes(path), "short\r\n");
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Scratch, FailedWritesChangeNothing)
{
    // Missing directory: nothing is created.
    EXPECT_FALSE(WriteUtf8File(root + L"\\missing\\out.txt", L"x"));
    EXPECT_FALSE(test::FileExists(root + L"\\missing"));

    // Read-only target: old content stays.
    const std::wstring readOnly = root + L"\\read-only.txt";
    ASSERT_TRUE(test::WriteFileBytes(readOnly, "old"));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteUtf8File(readOnly, L"new"));
    EXPECT_EQ(test::ReadFileBytes(readOnly), "old");

    // Held open by another program that shares nothing: old content stays.
    const std::wstring locked = root + L"\\locked.txt";
    ASSERT_TRUE(test::WriteFileBytes(locked, "old"));
    {
        UniqueFile holder(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(WriteUtf8File(locked, L"new"));
    }
    EXPECT_EQ(test::ReadFileBytes(locked), "old");

    // A directory of that name.
    EXPECT_FALSE(WriteUtf8File(root, L"x"));

    for (const std::wstring& path : {readOnly, locked, root}) {
        EXPECT_FALSE(test::FileExists(path + L".vorlen-new")) << test::ToUtf8(path);
    }
}

}  // namespace
