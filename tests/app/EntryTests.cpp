// The real program started with crafted raw command lines: the tail reaches the mode
// dispatch as Windows' start-up code hands it over, quotes kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/CommandLineQuoting.h"
#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "tests/support/TestSupport.h"

namespace {

// The wait for each window or box of the started program, 30 seconds.
constexpr DWORD BoxTimeoutMs = 30000;

class Entry : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with no installed client, and TearDown removes whatever a run left
        // there.
        installDirectory = GetInstallDirectory();
        test::DeleteTree(installDirectory);
    }
    void TearDown() override { test::DeleteTree(installDirectory); }

    // The shipped deployment: the bench's proxy resets the tunnels to its download
    // locations (no name is looked up, nothing leaves the machine), so an installer run
    // fails at the download without touching anything outside the install directory.
    static std::wstring Program() { return test::BinaryDirectory() + L"\\VorlenInstaller.exe"; }

    test::StartedProcess Start(const std::wstring& tail)
    {
        // The quoted program path comes first and the tail is appended verbatim, so the tail
        // reaches the program exactly as written, quotes included.
        return test::StartProcess(Program(), QuoteArgument(Program()) + L" " + tail);
    }

    // Puts the sample client where the launcher looks for the installed client, so a Play link
    // starts it instead of reporting that nothing is installed.
    void InstallSampleClient()
    {
        ASSERT_TRUE(CreateDirectoryTree(installDirectory + ClientFolderPiece));
        ASSERT_TRUE(CopyFileW((test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe").c_str(),
                              (installDirectory + ClientExecutablePiece).c_str(), FALSE));
    }

    test::LaunchRecord WaitForLaunchRecord()
    {
        // The launch record lies in the client folder; the wait gives up after 20 seconds and the
        // record is read either way.
        const std::wstring path = installDirectory + ClientFolderPiece + L"\\launch-record.txt";
        test::WaitUntil([&] { return test::FileExists(path); }, 20000);
        return test::ReadLaunchRecord(path);
    }

    // Answers the box the program shows and returns its text and the exit code.
    std::pair<std::wstring, DWORD> AnswerBox(const test::StartedProcess& process)
    {
        const HWND box = test::WaitForMessageBox(L"Vorlen", BoxTimeoutMs, process.id);
        // With no box inside the timeout, the text "(no box)" makes the expectation fail with a
        // readable value, and the exit wait still runs.
        std::wstring text = box ? test::MessageBoxText(box) : L"(no box)";
        if (box) {
            test::PressOk(box);
        }
        return {text, test::WaitForExit(process, 30000)};
    }

    std::wstring installDirectory;
};

TEST_F(Entry, PlayLinkTailsReachTheLauncher)
{
    // With no client installed, quoted and bare links and a link followed by " --silent" all reach
    // the launcher and show its box; a link without a place reports that instead. Each run exits
    // with code 1.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"\"plyclient:place=1&ticket=2\"", L"Vorlen is not installed yet. Download and run the installer first."},
        {L"plyclient:place=1&ticket=2", L"Vorlen is not installed yet. Download and run the installer first."},
        {L"\"plyclient:ticket=2\"", L"The Play link is missing its place or ticket."},
        {L"plyclient:place=1&ticket=2 --silent", L"Vorlen is not installed yet. Download and run the installer first."},
    };
    for (const auto& [tail, message] : cases) {
        const auto [text, exitCode] = AnswerBox(Start(tail));
        EXPECT_EQ(text, message) << test::ToUtf8(tail);
        EXPECT_EQ(exitCode, 1u) << test::ToUtf8(tail);
    }
}

TEST_F(Entry, QuotedLinkArrivesWithInnerQuotesKept)
{
    InstallSampleClient();
    // The outer quotes wrap plyclient:place=a"b&ticket=t \"x; only that outer pair is removed, so
    // the inner quote and the backslash-quote reach the launcher untouched.
    const test::StartedProcess process = Start(L"\"plyclient:place=a\"b&ticket=t \\\"x\"");
    EXPECT_EQ(test::WaitForExit(process, 30000), 0u);
    const test::LaunchRecord record = WaitForLaunchRecord();
    // The client gets seven arguments. Index 6 is the ticket passed alone, and index 4 ends with
    // the rebuilt query, so every piece arrived intact after the launcher quoted it again.
    ASSERT_EQ(record.arguments.size(), 7u) << test::ToUtf8(record.commandLine);
    EXPECT_EQ(record.arguments[6], L"t \\\"x");
    EXPECT_TRUE(record.arguments[4].ends_with(L"?placeid=a\"b&ticket=t \\\"x")) << test::ToUtf8(record.arguments[4]);
}

TEST_F(Entry, OtherTailsRunTheInstallerWithItsWindow)
{
    // An empty tail, "--elevated", an upper-case scheme and an unclosed quote all fall to the
    // installer. Each run must show the progress window, then fail at the download and exit with
    // code 1.
    for (const wchar_t* tail : {L"", L"--elevated", L"PLYCLIENT:place=1&ticket=2", L"\"plyclient:place=1&ticket=2"}) {
        const test::StartedProcess process = Start(tail);
        EXPECT_TRUE(test::WaitForTopLevelWindow(L"VorlenInstallerProgressWindow", L"Installing Vorlen", BoxTimeoutMs,
                                                process.id))
            << test::ToUtf8(tail);
        const auto [text, exitCode] = AnswerBox(process);
        EXPECT_EQ(text, L"Could not download a complete Vorlen client from the CDN or Vorlen server.")
            << test::ToUtf8(tail);
        EXPECT_EQ(exitCode, 1u) << test::ToUtf8(tail);
    }
}

TEST_F(Entry, SilentInstallerShowsNothing)
{
    // The second tail holds "--silent" only as a substring inside quotes, and the third puts it
    // before a link, which still chooses the installer; neither may show any window.
    for (const wchar_t* tail : {L"--silent", L"\"x--silenty\"", L"--silent plyclient:place=1&ticket=2"}) {
        const test::StartedProcess process = Start(tail);
        bool shownAnything = false;
        // Polls every 20 ms while the process lives, noting whether a progress window or any
        // standard dialog (window class #32770) ever appears.
        while (WaitForSingleObject(process.process.get(), 20) == WAIT_TIMEOUT) {
            shownAnything = shownAnything || test::FindTopLevelWindow(L"VorlenInstallerProgressWindow", nullptr,
                                                                      process.id) ||
                            test::FindTopLevelWindow(L"#32770", nullptr, process.id);
        }
        EXPECT_FALSE(shownAnything) << test::ToUtf8(tail);
        // The process has already ended, so the short wait only collects its exit code.
        EXPECT_EQ(test::WaitForExit(process, 1000), 1u) << test::ToUtf8(tail);
    }
}

}  // namespace
