// The shared path and file routines, for real in the test prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "common/Utf8File.h"
#include "tests/common/ReplaceFileSeam.h"
#include "tests/support/TestSupport.h"

namespace {

// Joins names, each after a space, for failure messages; an empty list gives an empty string.
std::string Describe(const std::vector<std::wstring>& names)
{
    std::string text;
    for (const std::wstring& name : names) {
        text += " " + test::ToUtf8(name);
    }
    return text;
}

class Scratch : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder, named after the test under a fixed scratch root and
        // emptied first, so leftovers of an earlier run cannot affect the result.
        root = L"C:\\vorlen-tests\\" + test::FromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        test::DeleteTree(root);
        ASSERT_TRUE(CreateDirectoryTree(root));
    }
    void TearDown() override
    {
        // Closes any handle the seam still holds and resets it, so the next test uses the real
        // ReplaceFileW again.
        seam::replaceFile.Release();
        seam::replaceFile = {};
    }
    std::wstring root;
};

std::wstring LocalAppData()
{
    wchar_t folder[MAX_PATH] = {};
    // When the lookup fails, folder stays zeroed and the result is an empty string.
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

TEST(InstallLayout, InstallDirectoryIsLocalAppDataVorlen)
{
    const std::wstring directory = GetInstallDirectory();
    EXPECT_EQ(directory, LocalAppData() + L"\\Vorlen");
    // The directory carries no trailing backslash, because the layout pieces appended to it are
    // joined straight on.
    EXPECT_NE(directory.back(), L'\\');
}

TEST(InstallLayout, InstallDirectoryFallsBackWhenTheFolderIsUnknown)
{
    // Point the account's local application-data folder at nothing for a moment.
    HKEY key = nullptr;
    // Changes the per-user shell-folder value, probes GetInstallDirectory and puts the old value
    // back, or deletes it if there was none, before any assertion can return early; a failing
    // expectation therefore never leaves the account changed.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    wchar_t saved[1024] = {};
    // savedSize counts bytes; the query overwrites it with the stored length, and that length is
    // written back on restore.
    DWORD savedSize = sizeof saved, savedType = 0;
    const bool hadValue = RegQueryValueExW(key, L"Local AppData", nullptr, &savedType,
                                           reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;
    const wchar_t bogus[] = L"Q:\\no\\such\\folder";
    // sizeof bogus includes the terminating null, so the stored string carries it.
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
    // If the shell still resolves the folder despite the bogus value, the fallback is never
    // reached, so the test skips rather than asserts.
    if (SUCCEEDED(lookup)) {
        GTEST_SKIP() << "this Wine answers the lookup anyway";
    }
    // When the lookup fails, GetInstallDirectory falls back to this fixed folder at the root of
    // C:.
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
    // Each row gives a path, the expected result and a path that must exist afterwards. An
    // existing folder or file counts as success, and a trailing separator or forward slashes are
    // accepted. An empty path, an unknown drive and a path with no drive fail.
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
    // The path without a drive failed without creating its folder at the root of the current
    // drive.
    EXPECT_FALSE(test::FileExists(L"C:\\vorlen-no-parent-level"));
    // An existing file is accepted as the whole path but never as a parent: nothing is created
    // beneath it, and asking for a child fails.
    EXPECT_FALSE(test::FileExists(root + L"\\file\\x"));
    EXPECT_FALSE(CreateDirectoryTree(root + L"\\file\\below"));
}

TEST_F(Scratch, WriteUtf8FileWritesExactBytesWithoutMark)
{
    const std::wstring path = root + L"\\out.txt";
    // Mixes ASCII, accented Latin letters, a CJK character and a character beyond the BMP (a
    // surrogate pair in a wstring), so the bytes show a full UTF-8 conversion.
    const std::wstring text = L"line one\r\nzwei \u00fc\u00df \u4e2d \U0001F600\r\n";
    ASSERT_TRUE(WriteUtf8File(path, text));
    EXPECT_EQ(test::ReadFileBytes(path), test::ToUtf8(text));
    // The file opens with the text itself, so no byte-order mark precedes it.
    EXPECT_EQ(test::ReadFileBytes(path).substr(0, 4), "line");

    // Empty text still truncates an existing file to zero bytes.
    ASSERT_TRUE(WriteUtf8File(path, L""));
    EXPECT_TRUE(test::FileExists(path));
    EXPECT_EQ(test::ReadFileBytes(path), "");

    ASSERT_TRUE(WriteUtf8File(root + L"\\new-empty.txt", L""));
    EXPECT_TRUE(test::FileExists(root + L"\\new-empty.txt"));
    // Only out.txt and new-empty.txt are present, so no temporary or backup file stayed.
    EXPECT_EQ(test::FolderEntries(root).size(), 2u) << Describe(test::FolderEntries(root));
}

TEST_F(Scratch, WriteUtf8FileReplacesWholeAndKeepsAttributes)
{
    const std::wstring path = root + L"\\hosts";
    // The 5000-byte old content is far longer than the new text, so any stale tail would show in
    // the bytes read back.
    ASSERT_TRUE(test::WriteFileBytes(path, std::string(5000, 'o')));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteUtf8File(path, L"short\r\n"));
    EXPECT_EQ(test::ReadFileBytes(path), "short\r\n");
    // The hidden attribute set before the write is still present afterwards.
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Scratch, FailedWritesChangeNothing)
{
    // Missing directory: nothing is created.
    EXPECT_FALSE(WriteUtf8File(root + L"\\missing\\out.txt", L"x"));
    // The failed write left no partly created directory behind.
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
        // Share mode 0 refuses every other open of the file; the handle closes at the end of the
        // block, before the content is checked.
        UniqueFile holder(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(WriteUtf8File(locked, L"new"));
    }
    EXPECT_EQ(test::ReadFileBytes(locked), "old");

    // A directory of that name.
    EXPECT_FALSE(WriteUtf8File(root, L"x"));

    // After all four failures only read-only.txt and locked.txt remain.
    EXPECT_EQ(test::FolderEntries(root).size(), 2u) << "no temporary or backup file stays:" << Describe(test::FolderEntries(root));
}

// The seam fails ReplaceFileW as Windows documents each error; afterwards the target holds
// its old bytes or the whole new text, and no temporary or backup file stays.
TEST_F(Scratch, ReplaceFailuresLeaveTheOldOrTheWholeNewText)
{
    // Each row gives the error the seam injects, whether it holds the replacement open, and the
    // expected result and content; error 0 runs the real ReplaceFileW. With
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 the old file already sits at the backup name.
    // WriteUtf8File must then finish the move and succeed, or, while the new file is held, put the
    // old one back and fail.
    struct Case {
        const char* what;
        DWORD error;
        bool holdReplacement;
        bool result;
        const char* content;
    } cases[] = {
        {"replaced", 0, false, true, "new"},
        {"ERROR_UNABLE_TO_REMOVE_REPLACED", ERROR_UNABLE_TO_REMOVE_REPLACED, false, false, "old"},
        {"ERROR_UNABLE_TO_MOVE_REPLACEMENT", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, false, "old"},
        {"ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the move is finished", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false, true,
         "new"},
        {"ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, the new file held: the old one is put back",
         ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, false, "old"},
        {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, false, false, "old"},
    };
    const std::wstring path = root + L"\\hosts";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::WriteFileBytes(path, "old"));
        seam::replaceFile = {};
        seam::replaceFile.failWith = c.error;
        seam::replaceFile.holdReplacement = c.holdReplacement;
        EXPECT_EQ(WriteUtf8File(path, L"new"), c.result);
        // Closes the held replacement, so the write that follows can remove it.
        seam::replaceFile.Release();
        // Each write makes exactly one ReplaceFileW call, and it passes a backup name: the
        // target's name plus ".vorlen-old".
        EXPECT_EQ(seam::replaceFile.calls, 1);
        EXPECT_EQ(seam::replaceFile.backup, path + L".vorlen-old") << "a backup name keeps the old file";
        EXPECT_EQ(test::ReadFileBytes(path), c.content);
        // While the replacement was held, the temporary file could not be removed, so the folder
        // is not checked for that row; the next write must still clear it.
        if (!c.holdReplacement) {
            EXPECT_EQ(test::FolderEntries(root), std::vector<std::wstring>{L"hosts"}) << Describe(test::FolderEntries(root));
        }
        // Whatever stayed behind does not hold up the next write.
        seam::replaceFile = {};
        ASSERT_TRUE(WriteUtf8File(path, L"next"));
        EXPECT_EQ(test::ReadFileBytes(path), "next");
        EXPECT_EQ(test::FolderEntries(root), std::vector<std::wstring>{L"hosts"}) << Describe(test::FolderEntries(root));
    }
}

TEST_F(Scratch, LeftoversOfAnEarlierRunDoNotStopTheWrite)
{
    // A leftover takes one of four shapes under either helper name: a plain file, a read-only
    // file, an empty directory, or a directory that holds a file.
    enum class Kind { File, ReadOnlyFile, Directory, DirectoryWithAFile };
    struct Case {
        const char* what;
        const wchar_t* suffix;
        Kind kind;
        bool targetExists;
    } cases[] = {
        {"temporary file", L".vorlen-new", Kind::File, true},
        {"read-only temporary file", L".vorlen-new", Kind::ReadOnlyFile, true},
        {"read-only temporary file, no target yet", L".vorlen-new", Kind::ReadOnlyFile, false},
        {"directory of the temporary's name", L".vorlen-new", Kind::Directory, true},
        {"directory with a file, of the temporary's name", L".vorlen-new", Kind::DirectoryWithAFile, true},
        {"backup file", L".vorlen-old", Kind::File, true},
        {"read-only backup file", L".vorlen-old", Kind::ReadOnlyFile, true},
        {"directory of the backup's name", L".vorlen-old", Kind::Directory, true},
        {"directory with a file, of the backup's name", L".vorlen-old", Kind::DirectoryWithAFile, true},
    };
    const std::wstring path = root + L"\\AppSettings.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so leftovers of earlier cases do not mix in.
        test::DeleteTree(root);
        ASSERT_TRUE(CreateDirectoryTree(root));
        if (c.targetExists) {
            ASSERT_TRUE(test::WriteFileBytes(path, "old"));
        }
        const std::wstring leftover = path + c.suffix;
        if (c.kind == Kind::File || c.kind == Kind::ReadOnlyFile) {
            ASSERT_TRUE(test::WriteFileBytes(leftover, "left over"));
            if (c.kind == Kind::ReadOnlyFile) {
                ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY));
            }
        } else {
            ASSERT_TRUE(CreateDirectoryW(leftover.c_str(), nullptr));
            if (c.kind == Kind::DirectoryWithAFile) {
                ASSERT_TRUE(test::WriteFileBytes(leftover + L"\\someone's", "x"));
            }
        }
        // The write succeeds whatever the leftover's shape, including read-only files and
        // directories.
        ASSERT_TRUE(WriteUtf8File(path, L"new"));
        EXPECT_EQ(test::ReadFileBytes(path), "new");
        std::vector<std::wstring> expected = {L"AppSettings.xml"};
        // A directory holding a file stays in place beside the target, and the write still
        // succeeds.
        if (c.kind == Kind::DirectoryWithAFile) {
            expected.push_back(std::wstring(L"AppSettings.xml") + c.suffix);  // not ours to empty
        }
        std::vector<std::wstring> found = test::FolderEntries(root);
        // The comparison does not depend on the order FolderEntries returns, so the list is sorted
        // first.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << Describe(found);
    }
}

// A run killed inside the replace, after the old file went to its backup name and before the
// new one took its place.
TEST_F(Scratch, AReplaceCutOffHalfWayLosesNothing)
{
    const std::wstring path = root + L"\\hosts";
    // Rebuilds the state of a replace cut off halfway: the target gone, the old bytes under the
    // backup name, and the partial bytes "ne" under the temporary name.
    const auto cutOff = [&] {
        test::DeleteTree(path);
        ASSERT_TRUE(test::WriteFileBytes(path + L".vorlen-old", "old"));
        ASSERT_TRUE(test::WriteFileBytes(path + L".vorlen-new", "ne"));
    };
    cutOff();
    // RestoreInterruptedWrite brings the backup's bytes back to the target name; the partial
    // temporary is not used.
    ASSERT_TRUE(RestoreInterruptedWrite(path));
    EXPECT_EQ(test::ReadFileBytes(path), "old");
    EXPECT_FALSE(test::FileExists(path + L".vorlen-old"));
    // A second call, with nothing left to restore, still reports success and leaves the target as
    // it is.
    ASSERT_TRUE(RestoreInterruptedWrite(path)) << "nothing left to put back";
    EXPECT_EQ(test::ReadFileBytes(path), "old");

    cutOff();
    // WriteUtf8File recovers from the same cut-off state and clears both leftovers, leaving only
    // the target.
    ASSERT_TRUE(WriteUtf8File(path, L"new"));
    EXPECT_EQ(test::ReadFileBytes(path), "new");
    EXPECT_EQ(test::FolderEntries(root), std::vector<std::wstring>{L"hosts"}) << Describe(test::FolderEntries(root));

    // A backup beside a target that stands is the leftover of a finished replace.
    ASSERT_TRUE(test::WriteFileBytes(path + L".vorlen-old", "older"));
    // With the target present, the backup's "older" bytes are not put back over it.
    ASSERT_TRUE(RestoreInterruptedWrite(path));
    EXPECT_EQ(test::ReadFileBytes(path), "new");
}

}  // namespace
