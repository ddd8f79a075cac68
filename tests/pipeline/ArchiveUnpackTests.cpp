// The unpack step: PowerShell literals, the command line, the progress formula, the file
// count on real folders, and unpacking through the prefix's PowerShell.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "installer/ArchiveUnpack.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ProgressRecorder.h"
#include "tests/support/TestSupport.h"

namespace {

// Each case pairs raw text with the exact literal expected. Only the apostrophe and the
// typographic single quotes U+2018 to U+201B are doubled. Dollar signs, backticks, double quotes
// and backslashes pass through unchanged, because a single-quoted PowerShell literal does not
// expand them.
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
        // The UTF-8 form of the input goes into the failure message, so a failing case names
        // itself.
        EXPECT_EQ(QuotePowerShellLiteral(c.text), c.literal) << test::ToUtf8(c.text);
    }
}

TEST(UnpackCommand, IsTheThreeStatementsWithQuotedPaths)
{
    // Both paths hold an apostrophe, so the expected command shows each one doubled inside its
    // quotes. The three statements run in order: remove the old folder quietly, recreate it, then
    // expand the archive into it, with errors set to stop.
    EXPECT_EQ(UnpackCommandLine(L"C:\\Users\\O'Neil\\AppData\\Local\\Vorlen\\client",
                                L"C:\\Users\\O'Neil\\AppData\\Local\\Vorlen\\client.zip"),
              L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"$ErrorActionPreference='Stop'; "
              L"Remove-Item -LiteralPath 'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' -Recurse -Force "
              L"-ErrorAction SilentlyContinue; New-Item -ItemType Directory -Force -Path "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' | Out-Null; Expand-Archive -LiteralPath "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client.zip' -DestinationPath "
              L"'C:\\Users\\O''Neil\\AppData\\Local\\Vorlen\\client' -Force\"");
    // The executable is named by its full system path and not left to the search order; the
    // planted copies in the Unpack tests check this.
    EXPECT_EQ(PowerShellPath(), L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(UnpackProgress, FollowsTheFileCountFrom76To93)
{
    // The cases pin the edges. 70 files still give 76 and 71 give 77. 1192 files, the count the
    // client archive unpacks to, reach 93. Any larger count, up to the largest 64-bit value, stays
    // at 93 instead of wrapping.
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
    // Eight files in all, from the root to three folders down. They include one inside a folder
    // with a space in its name, a dot-prefixed name, and two that get hidden or system attributes
    // below.
    const wchar_t* files[] = {L"\\top.txt", L"\\a\\one", L"\\a\\b\\two", L"\\a\\b\\c\\three",
                              L"\\hidden folder\\inside", L"\\a\\.dotfile", L"\\hidden", L"\\system"};
    for (const wchar_t* file : files) {
        ASSERT_TRUE(test::WriteFileBytes(root + file, "x"));
    }
    // The attributes are applied only after all writes. Hidden, system and read-only entries, and
    // the contents of a hidden folder, must still count.
    SetFileAttributesW((root + L"\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((root + L"\\system").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((root + L"\\hidden folder").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    // The whole tree gives all eight, so no attribute or folder name hides a file.
    EXPECT_EQ(CountFilesRecursive(root), std::size(files));
    // A subfolder counts only what lies below it: two below b, one of them in c.
    EXPECT_EQ(CountFilesRecursive(root + L"\\a\\b"), 2u);
    EXPECT_EQ(CountFilesRecursive(root + L"\\empty"), 0u);
    // A missing path and an empty folder both give zero rather than an error.
    EXPECT_EQ(CountFilesRecursive(root + L"\\missing"), 0u);
    EXPECT_EQ(CountFilesRecursive(root + L"\\top.txt"), 0u) << "a file is no folder to list";
}

}  // namespace

namespace {

constexpr wchar_t Installing[] = L"Installing Vorlen files...";
const std::wstring SystemPowerShell = L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe";

// Sets an environment variable for the test's PowerShell children, and clears it after.
class ScopedVariable {
public:
    // The name pointer is kept, not copied, and every caller here passes a literal that outlives
    // the object. Passing null in the destructor removes the variable from this process's
    // environment, which child processes inherit.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name(name)
    {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name;
};

// A copy of the PowerShell stand-in where the search for a bare "powershell.exe" would
// look first; it logs its own path when it runs. Removed again when done.
class PlantedPowerShell {
public:
    explicit PlantedPowerShell(const std::wstring& folder) : path(folder + L"\\powershell.exe")
    {
        // planted records whether the copy succeeded, so a test can assert on it before relying on
        // the copy. FALSE lets an existing file be overwritten.
        planted = CopyFileW(SystemPowerShell.c_str(), path.c_str(), FALSE) != FALSE;
    }
    ~PlantedPowerShell() { DeleteFileW(path.c_str()); }
    PlantedPowerShell(const PlantedPowerShell&) = delete;
    PlantedPowerShell& operator=(const PlantedPowerShell&) = delete;
    const std::wstring path;
    bool planted = false;
};

// Splits the log on LF into lines without their breaks. A final LF yields no empty last line, and
// std::min turns a missing break (npos) into the end of the text, so "a\nb" and "a\nb\n" both give
// two lines. Empty text gives no lines.
std::vector<std::string> LogLines(const std::wstring& log)
{
    std::vector<std::string> lines;
    const std::string text = test::ReadFileBytes(log);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Returns everything before the last backslash. A path with none comes back whole, because substr
// takes npos as the full length.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

class Unpack : public testing::Test {
protected:
    // Below a folder whose name holds an apostrophe and a typographic quote, as a user's
    // profile folder may.
    test::ScratchFolder scratch{L"O'Neil \u2019s " + test::CurrentTestName()};
    // These members are built from scratch.path and must stay declared after scratch, because
    // members are initialised in declaration order.
    const std::wstring clientFolder = scratch.path + L"\\client";
    const std::wstring archivePath = scratch.path + L"\\client.zip";
    const std::wstring log = scratch.path + L"\\powershell.log";
    test::ProgressRecorder recorder;
    InstallJob job;

    void SetUp() override
    {
        // Each test starts from a fresh copy of the client archive, because a successful unpack
        // deletes its archive.
        ASSERT_TRUE(CopyFileW(test::ClientArchive().c_str(), archivePath.c_str(), FALSE));
        // The job gets the recorder's window handle by pointer, so progress posts go to the
        // recorder.
        job.window = recorder.window();
    }
    bool Run()
    {
        bool result = false;
        // The lambda stores the unpack's result in a local, which Run then returns.
        recorder.RunWhilePumping([&] { result = UnpackClientArchive(job, clientFolder, archivePath); });
        return result;
    }
};

TEST_F(Unpack, OnlyTheSystemPowerShellRunsAndGetsThePathsIntact)
{
    // Both variables are inherited by the PowerShell processes the unpack starts, and they are
    // removed again when the test ends.
    ScopedVariable logging(L"VORLEN_TEST_POWERSHELL_LOG", log);
    ScopedVariable pacing(L"VORLEN_TEST_UNPACK_DELAY_MS", L"2");
    // A stale file from an earlier client must be gone afterwards, which shows the folder is
    // removed before expansion.
    ASSERT_TRUE(CreateDirectoryTree(clientFolder + L"\\old"));
    ASSERT_TRUE(test::WriteFileBytes(clientFolder + L"\\old\\stale.dat", "from an earlier client"));
    // The installer's own folder and the current directory come first in the search order.
    const std::wstring currentDirectory = scratch.path + L"\\Downloads";
    ASSERT_TRUE(CreateDirectoryTree(currentDirectory));
    // Copies sit beside the test program and in the current directory, both searched before the
    // system folder when a bare name is resolved. The log line naming the system path shows that
    // the full path was used.
    PlantedPowerShell besideProgram(FolderOf(GetModulePath()));
    PlantedPowerShell inCurrentDirectory(currentDirectory);
    ASSERT_TRUE(besideProgram.planted && inCurrentDirectory.planted);
    // The old directory is saved, then restored right after Run and before any assertion that
    // could end the test early.
    wchar_t previousDirectory[MAX_PATH] = {};
    GetCurrentDirectoryW(static_cast<DWORD>(std::size(previousDirectory)), previousDirectory);
    ASSERT_TRUE(SetCurrentDirectoryW(currentDirectory.c_str()));
    const bool result = Run();
    SetCurrentDirectoryW(previousDirectory);

    EXPECT_TRUE(result);
    // The log must hold exactly two lines. The first is the command line as received, which must
    // match the expected one with the quoted paths intact. The second is the path of the
    // executable that ran.
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{test::ToUtf8(UnpackCommandLine(clientFolder, archivePath)),
                                                       test::ToUtf8(SystemPowerShell)}));
    // 1192 is the file count of the client archive, the same count at which UnpackPercent reaches
    // 93.
    EXPECT_EQ(CountFilesRecursive(clientFolder), 1192u);
    EXPECT_FALSE(test::FileExists(clientFolder + L"\\old")) << "the folder was emptied first";
    EXPECT_FALSE(test::FileExists(archivePath)) << "deleted after success";

    ASSERT_FALSE(recorder.posts.empty()) << "polls should have seen the folder fill up";
    // Starting from 76, each post may only rise and never pass 93. The last post must be above 76,
    // so the count actually moved.
    unsigned previous = 76;
    for (const test::ProgressPost& post : recorder.posts) {
        EXPECT_EQ(post.status, Installing);
        EXPECT_GE(post.percent, previous);
        EXPECT_LE(post.percent, 93u);
        previous = post.percent;
    }
    EXPECT_GT(recorder.posts.back().percent, 76u);
}

TEST_F(Unpack, ADamagedArchiveFailsAndStays)
{
    std::string damaged = test::ReadFileBytes(archivePath);
    // Cutting the archive in half leaves it unreadable. The failed unpack must leave these bytes
    // in place rather than delete them.
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(test::WriteFileBytes(archivePath, damaged));
    EXPECT_FALSE(Run());
    EXPECT_EQ(test::ReadFileBytes(archivePath), damaged);
}

TEST_F(Unpack, ADamagedEntryStopsHalfWayAndNothingIsUndone)
{
    // Two good entries, a damaged one, a good one: PowerShell stops at the damaged entry.
    const std::string damaged = test::ReadFileBytes(test::BinaryDirectory() + L"\\tests\\damaged-entry.zip");
    // The fixture comes from the build folder, and an empty read means it is missing, which would
    // make the test meaningless.
    ASSERT_FALSE(damaged.empty());
    ASSERT_TRUE(test::WriteFileBytes(archivePath, damaged));
    EXPECT_FALSE(Run());
    EXPECT_EQ(test::ReadFileBytes(archivePath), damaged) << "the archive stays";
    // The entries before the damaged one remain with their content, and the one after it is never
    // written.
    EXPECT_EQ(test::ReadFileBytes(clientFolder + L"\\first.txt"), "first.txt\n");
    EXPECT_EQ(test::ReadFileBytes(clientFolder + L"\\folder\\second.txt"), "folder/second.txt\n");
    EXPECT_FALSE(test::FileExists(clientFolder + L"\\last.txt"));
}

TEST_F(Unpack, WithoutPowerShellNothingIsTouched)
{
    // The system executable is moved away for the length of Run and moved back before any
    // assertion, so later tests still find it. The last assertion checks that it returned.
    const std::wstring moved = SystemPowerShell + L".away";
    ASSERT_TRUE(MoveFileW(SystemPowerShell.c_str(), moved.c_str()));
    ASSERT_TRUE(CreateDirectoryTree(clientFolder));
    ASSERT_TRUE(test::WriteFileBytes(clientFolder + L"\\Vorlen.exe", "old client"));
    const ULONGLONG start = GetTickCount64();
    const bool result = Run();
    // Run must return within 180 ms, which shows there was no wait on a child that never started.
    const ULONGLONG elapsed = GetTickCount64() - start;
    MoveFileW(moved.c_str(), SystemPowerShell.c_str());

    EXPECT_FALSE(result);
    EXPECT_LT(elapsed, 180u) << "no wait without a child";
    // Nothing is posted, the archive is unchanged and the old client file keeps its content,
    // because the removal is part of the command that never ran.
    EXPECT_TRUE(recorder.posts.empty());
    EXPECT_EQ(test::ReadFileBytes(archivePath), test::ReadFileBytes(test::ClientArchive()));
    EXPECT_EQ(test::ReadFileBytes(clientFolder + L"\\Vorlen.exe"), "old client");
    ASSERT_TRUE(test::FileExists(SystemPowerShell)) << "the stand-in could not be put back";
}

TEST_F(Unpack, ASilentJobCountsAndPostsNothing)
{
    ScopedVariable pacing(L"VORLEN_TEST_UNPACK_DELAY_MS", L"1");
    // With no window and silent set, the unpack still completes but nothing is posted.
    job.window = nullptr;
    job.silent = true;
    EXPECT_TRUE(Run());
    EXPECT_TRUE(recorder.posts.empty());
    EXPECT_EQ(CountFilesRecursive(clientFolder), 1192u);
}

}  // namespace
