// RegisterPlayLinkHandler against the real registry and real files. In this process the
// handler copy is a copy of the test program itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

#include "common/CommandLineQuoting.h"
#include "common/InstallLayout.h"
#include "installer/PlayLinkRegistration.h"
#include "tests/launcher/HandlerFileSeam.h"
#include "tests/launcher/PlayLinkBench.h"

namespace {

// These are attributes that a leftover or copied file may carry and that the registered handler
// must not have.
constexpr DWORD CopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A missing file gives INVALID_FILE_ATTRIBUTES with all bits set, so a masked check against zero
// fails for it rather than passing.
DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

void ExpectStringValue(const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
    const test::RegistryValue value = test::ReadRegistryValue(HKEY_CURRENT_USER, key, name);
    // ASSERT returns only from this helper, so the calling test goes on after a missing value. A
    // null name stands for the key's default value.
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
    // Both the program path and %1 are quoted, as the registration is expected to write them.
    return L"\"" + directory + L"\\VorlenPlayer.exe\" \"%1\"";
}

// Directories of these tests live outside the install directory and are removed afterwards.
class Registration : public bench::CleanInstallTest {
protected:
    void TearDown() override
    {
        // The test's own directories go first; the base class then clears the install directory
        // and scheme key.
        for (const std::wstring& directory : created_) {
            test::DeleteTree(directory);
        }
        bench::CleanInstallTest::TearDown();
    }

    std::wstring MakeDirectory(const std::wstring& top, const std::wstring& below = L"")
    {
        // The top directory is recorded before anything is created, so teardown removes it
        // whatever happens next. CreateDirectoryW results are ignored because the directory may
        // already exist. The parameter below starts with a backslash.
        created_.push_back(top);
        CreateDirectoryW(top.c_str(), nullptr);
        if (!below.empty()) {
            CreateDirectoryW((top + below).c_str(), nullptr);
        }
        return top + below;
    }

    // This is read once when the fixture is built, before any registration in the test runs.
    const std::string ownBytes_ = test::ReadFileBytes(GetModulePath());

private:
    std::vector<std::wstring> created_;
};

TEST_F(Registration, WritesCopyAndThreeStringValuesWithExactSizes)
{
    struct DirectoryCase {
        const wchar_t* top;
        const wchar_t* below;
        // A value of 0 skips the size check, so the case with blanks only compares the text.
        DWORD commandBytes;
    };
    // For C:\Vorlen the command "\"C:\Vorlen\VorlenPlayer.exe\" \"%1\"" is 33 characters plus the
    // null, which makes 34 wide characters or 68 bytes.
    const DirectoryCase cases[] = {
        {L"C:\\Vorlen", L"", 68},
        {L"C:\\Vorlen Tests", L"\\with  blanks here", 0},
    };
    for (const DirectoryCase& c : cases) {
        const std::wstring directory = MakeDirectory(c.top, c.below);
        SCOPED_TRACE(testing::PrintToString(directory));
        ASSERT_TRUE(RegisterPlayLinkHandler(directory));

        // The expected size counts the terminating null: "URL:Vorlen Protocol" is 19 characters
        // plus 1, which makes 20 wide characters or 40 bytes. The empty "URL Protocol" value is
        // just the null, 2 bytes.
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
        // The scheme key is deleted between cases so the second case writes into an empty key; the
        // directories remain until teardown.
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
    // The size is 8 bytes: "old" is 3 wide characters plus the null. "kept" on the next line is 5
    // wide characters, so 10 bytes.
    ASSERT_EQ(RegSetValueExW(scheme.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"old"), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(scheme.get(), L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"kept"), 10),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, bench::CommandKey, 0, KEY_SET_VALUE, command.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(command.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"old"), 8),
              ERROR_SUCCESS);
    // DefaultIcon is a subkey that the registration does not write, and the test expects it to
    // survive the second run.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient\\DefaultIcon", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, icon.put(), nullptr),
              ERROR_SUCCESS);
    // The handles are released before the second registration runs.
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
    // A volatile "shell" under the lasting scheme key means the lasting "shell\open" cannot be
    // created below it.
    ASSERT_EQ(RegCreateKeyExW(scheme.get(), L"shell", 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr, shell.put(),
                              nullptr),
              ERROR_SUCCESS);
    shell.reset();
    scheme.reset();

    // The expectations below imply the order of work: the copy is made, then the scheme values are
    // written, and only then does creating the command key fail.
    EXPECT_FALSE(RegisterPlayLinkHandler(directory));
    ExpectSchemeValues();
    EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient\\shell\\open"));
    EXPECT_EQ(test::ReadFileBytes(directory + L"\\VorlenPlayer.exe"), ownBytes_);
}

TEST_F(Registration, FailedCopyLeavesRegistryUntouched)
{
    // The directory does not exist, so the copy fails. The absent scheme key shows that the copy
    // comes before any registry write.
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
    // The designated initializer resets every other field and the counter. The seam is set back
    // right after the call, before anything else in the test or teardown uses these functions.
    seam::handlerFiles = {.cutShortCopy = true};
    const bool registered = RegisterPlayLinkHandler(directory);
    const int copies = seam::handlerFiles.copies;
    seam::handlerFiles = {};
    EXPECT_FALSE(registered);
    // Exactly one copy means the failed copy is not retried.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(test::ReadFileBytes(handler), "earlier handler");
    // Together with the unchanged handler, this implies the copy goes to the ".vorlen-new" name
    // and only replaces the handler by rename. A cut-short copy therefore never touches the
    // handler, and the part-copy is removed.
    EXPECT_FALSE(test::FileExists(handler + L".vorlen-new"));
    EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, bench::SchemeKey));
}

// What an installer run from a read-only share leaves, and a run cut off after its copy:
// Windows refuses to rename over, copy over or delete such files (the seam refuses as Windows
// does, which Wine skips for an administrator). The next installation replaces them.
TEST_F(Registration, ReadOnlyHandlerAndPartialCopyAreReplaced)
{
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    const std::wstring handler = directory + L"\\VorlenPlayer.exe";
    const std::wstring partial = handler + L".vorlen-new";
    struct Leftovers {
        const char* what;
        DWORD handler;  // 0: no handler yet
        DWORD partial;  // 0: no partial copy
    };
    const Leftovers cases[] = {
        {"a read-only handler", FILE_ATTRIBUTE_READONLY, 0},
        {"a read-only partial copy", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY},
        {"both, hidden and system too", CopiedAttributes, CopiedAttributes},
    };
    for (const Leftovers& c : cases) {
        SCOPED_TRACE(c.what);
        // An attribute value of 0 skips the file. FILE_ATTRIBUTE_NORMAL is nonzero, so in the
        // second case the handler file exists without special bits.
        for (const auto& [path, attributes] : {std::pair{handler, c.handler}, {partial, c.partial}}) {
            if (attributes != 0) {
                ASSERT_TRUE(test::WriteFileBytes(path, "left by an earlier run"));
                ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
            }
        }
        seam::handlerFiles = {.refuseReadOnly = true};
        // This checks that the seam refuses before the registration result is trusted.
        // "C:\nothing" need not exist, because the refusal comes before the real MoveFileExW.
        if (c.handler & FILE_ATTRIBUTE_READONLY) {
            EXPECT_FALSE(MoveFileExW(L"C:\\nothing", handler.c_str(), MOVEFILE_REPLACE_EXISTING));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the seam refuses as Windows does";
        }
        const bool registered = RegisterPlayLinkHandler(directory);
        seam::handlerFiles = {};
        EXPECT_TRUE(registered);
        // Using == inside EXPECT_TRUE keeps gtest from printing the whole program's bytes on a
        // mismatch.
        EXPECT_TRUE(test::ReadFileBytes(handler) == ownBytes_) << "the handler is this program";
        EXPECT_EQ(Attributes(handler) & CopiedAttributes, 0u);
        EXPECT_FALSE(test::FileExists(partial));
        ExpectSchemeValues();
        // Both leftovers are removed so that each case starts only with its own.
        test::DeleteTree(handler);
        test::DeleteTree(partial);
    }
}

// CopyFileW gives the copy the source's attributes: an installer run from a read-only medium
// still leaves a handler that later installations can replace.
TEST_F(Registration, ReadOnlyInstallerLeavesAWritableHandler)
{
    const std::wstring medium = MakeDirectory(L"C:\\Vorlen Tests medium");
    const std::wstring installer = medium + L"\\PlayerProbe.exe";
    ASSERT_TRUE(CopyFileW(bench::BuiltProgram(L"tests\\launcher\\PlayerProbe.exe").c_str(), installer.c_str(), FALSE));
    // The handler is copied from this read-only file, yet must end up without the read-only bit.
    // The second run shows the first run's handler can be replaced.
    ASSERT_TRUE(SetFileAttributesW(installer.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring directory = MakeDirectory(L"C:\\Vorlen Tests");
    const std::wstring handler = directory + L"\\VorlenPlayer.exe";
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        // The installer runs as its own process, so the handler is copied from that file and not
        // from this test program.
        EXPECT_EQ(test::RunProcess(installer, QuoteArgument(installer) + L" --register " + directory), 0u);
        EXPECT_TRUE(test::ReadFileBytes(handler) == test::ReadFileBytes(installer)) << "the handler is the installer";
        EXPECT_EQ(Attributes(handler) & CopiedAttributes, 0u);
    }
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

    // The upper-case spelling plus "\." names the same directory, so the registration must still
    // recognize the running file as its own target.
    std::wstring upperCase = directory;
    for (wchar_t& c : upperCase) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    for (const std::wstring& spelling : {directory, upperCase + L"\\."}) {
        SCOPED_TRACE(testing::PrintToString(spelling));
        // Deleting the key first shows that each run really writes the values again.
        test::DeleteRegistryTree(HKEY_CURRENT_USER, bench::SchemeKey);
        // Here the handler itself runs, so copy source and target are the same running file.
        EXPECT_EQ(test::RunProcess(handler, QuoteArgument(handler) + L" --register " + spelling), 0u);
        EXPECT_EQ(test::ReadFileBytes(handler), probeBytes);
        ExpectSchemeValues();
        // The command keeps the spelling it was given: for the second run it reads "\"C:\VORLEN
        // TESTS\.\VorlenPlayer.exe\" \"%1\"".
        ExpectStringValue(bench::CommandKey, nullptr, OpenCommandFor(spelling));
    }
}

}  // namespace
