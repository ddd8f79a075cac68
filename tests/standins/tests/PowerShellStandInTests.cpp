// The PowerShell stand-in as the installer starts it: from its system path, with the unpack
// command, paths as single-quoted literals with their quote characters doubled.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "installer/ArchiveUnpack.h"
#include "tests/support/TestSupport.h"

namespace {

// The system path of powershell.exe in the prefix; the log assertion checks that the running
// program reports this same path.
const wchar_t PowerShellPath[] = L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe";

// Each apostrophe and each of U+2018 to U+201B is doubled; for example, O'Brien becomes
// 'O''Brien'.
std::wstring Literal(const std::wstring& text)
{
    std::wstring quoted = L"'";
    for (wchar_t c : text) {
        quoted += c;
        if (c == L'\'' || (c >= L'\u2018' && c <= L'\u201B')) {
            quoted += c;
        }
    }
    return quoted + L"'";
}

// The same folder is used for removal, creation and destination, matching the four literals the
// parser expects.
std::wstring UnpackCommand(const std::wstring& folder, const std::wstring& archive)
{
    return L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"$ErrorActionPreference='Stop'; "
           L"Remove-Item -LiteralPath " + Literal(folder) +
           L" -Recurse -Force -ErrorAction SilentlyContinue; New-Item -ItemType Directory -Force -Path " +
           Literal(folder) + L" | Out-Null; Expand-Archive -LiteralPath " + Literal(archive) +
           L" -DestinationPath " + Literal(folder) + L" -Force\"";
}

class PowerShellStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets an emptied root, which TearDown removes again.
        root = test::OutputDirectory() + L"\\powershell-standin";
        test::DeleteTree(root);
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
        archive = test::BinaryDirectory() + L"\\tests\\client.zip";
    }
    void TearDown() override
    {
        // The log variable is cleared so that processes started by later tests do not append to
        // this log.
        SetEnvironmentVariableW(L"VORLEN_TEST_POWERSHELL_LOG", nullptr);
        test::DeleteTree(root);
    }
    std::wstring root;
    std::wstring archive;
};

TEST_F(PowerShellStandIn, UnpacksTheClientArchiveIntoAFolderWithQuotesInItsName)
{
    // The folder name holds an apostrophe and three curly quotes, each of which has to be doubled
    // in the literal and undoubled by the parser.
    const std::wstring folder = root + L"\\O'Brien\u2019s \u2018client\u201B";
    // An old client's file must go: the folder is emptied before the expansion.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(folder + L"\\stale.txt", "old"));
    const std::wstring log = root + L"\\powershell.log";
    SetEnvironmentVariableW(L"VORLEN_TEST_POWERSHELL_LOG", log.c_str());
    const std::wstring command = UnpackCommand(folder, archive);

    // RunProcess returns the exit code, and 0 means every entry was written.
    ASSERT_EQ(test::RunProcess(PowerShellPath, command), 0u);

    // This is the number of files expected from client.zip, counted through all folders.
    EXPECT_EQ(CountFilesRecursive(folder), 1192u);
    EXPECT_FALSE(test::FileExists(folder + L"\\stale.txt"));
    const std::string client = test::ReadFileBytes(test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe");
    ASSERT_FALSE(client.empty());
    // The archive carries the sample client as Vorlen.exe, and the extracted copy must match the
    // built one byte for byte.
    EXPECT_TRUE(test::ReadFileBytes(folder + L"\\Vorlen.exe") == client);
    // The log must hold exactly the command line and the program path, one UTF-8 line each.
    EXPECT_EQ(test::ReadFileBytes(log), test::ToUtf8(command) + "\n" + test::ToUtf8(PowerShellPath) + "\n");
}

TEST_F(PowerShellStandIn, FailsOnADamagedArchive)
{
    const std::string good = test::ReadFileBytes(archive);
    ASSERT_GT(good.size(), 1000u);
    std::string flipped = good;
    // XOR with 0x55 changes bits of the middle byte, which inflate or the CRC check then rejects.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"a byte changed inside an entry", flipped},
        {"not an archive", "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring damaged = root + L"\\damaged.zip";
        ASSERT_TRUE(test::WriteFileBytes(damaged, c.bytes));
        // Each damaged archive must give 1, a failed statement, not 2, because the command itself
        // is valid.
        EXPECT_EQ(test::RunProcess(PowerShellPath, UnpackCommand(root + L"\\client", damaged)), 1u);
    }
}

TEST_F(PowerShellStandIn, FailsWhenAFileCannotBeWritten)
{
    // Another program holds the old client open, sharing nothing: it can be neither removed
    // nor written over.
    const std::wstring folder = root + L"\\client";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(folder + L"\\Vorlen.exe", "old client"));
    // Share mode 0 makes every other open of the file fail until holder is reset.
    UniqueFile holder(CreateFileW((folder + L"\\Vorlen.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    // Removal is silenced, so the failure comes from writing Vorlen.exe over the held file.
    EXPECT_EQ(test::RunProcess(PowerShellPath, UnpackCommand(folder, archive)), 1u);
    holder.reset();
    // The held file keeps its old content, so nothing partial replaced it.
    EXPECT_EQ(test::ReadFileBytes(folder + L"\\Vorlen.exe"), "old client");
}

TEST_F(PowerShellStandIn, RefusesEveryOtherCommandAndDoesNothing)
{
    const std::wstring folder = root + L"\\client";
    const std::wstring good = UnpackCommand(folder, archive);
    std::wstring undoubled = good;
    // This puts a single, undoubled apostrophe into the first literal, which ends the literal
    // early and leaves text the parser cannot match.
    undoubled.replace(undoubled.find(L"\\client'"), 8, L"\\cli'ent'");
    // The cases are: no arguments, a different script, a second statement after the expected
    // script, an extra argument after the script, and the undoubled quote.
    const std::wstring cases[] = {
        L"powershell.exe",
        L"powershell.exe -Command \"Get-ChildItem\"",
        good.substr(0, good.size() - 1) + L"; Remove-Item C:\\\"",
        L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command " + good.substr(good.find(L'"')) + L" extra",
        undoubled,
    };
    for (const std::wstring& command : cases) {
        SCOPED_TRACE(test::ToUtf8(command));
        EXPECT_EQ(test::RunProcess(PowerShellPath, command), 2u);
        // Exit 2 comes before any removal or creation, so the folder never appears.
        EXPECT_FALSE(test::FileExists(folder));
    }
}

}  // namespace
