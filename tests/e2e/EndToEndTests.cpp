// Whole installations and Play links of the real program (the test deployment), each
// scenario in a Wine prefix nobody has installed on yet, against the local download server.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "common/CommandLineQuoting.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "installer/ArchiveUnpack.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/InstallerRun.h"
#include "tests/support/TestSupport.h"

namespace {

// The hosts file of the Wine prefix; SetUp keeps its bytes so a test can compare them after the
// installer has run.
const std::wstring HostsPath = L"C:\\windows\\system32\\drivers\\etc\\hosts";
// The box text after a successful install or repair, compared whole, so a change of wording in the
// installer must be made here too.
const std::wstring SuccessText = std::wstring(L"Vorlen is installed. Log in at ") + WebHost + L" and press Play.";
const std::wstring NotInstalledText = L"Vorlen is not installed yet. Download and run the installer first.";

// Every scenario starts this installer afresh, and ExpectInstalled compares the installed handler
// with its bytes.
std::wstring Installer() { return test::BinaryDirectory() + L"\\tests\\VorlenInstallerTest.exe"; }

// A REG_SZ value of the scheme's keys: its text, and the byte count stored.
std::pair<std::wstring, std::size_t> SchemeValue(const std::wstring& subkey, const wchar_t* name)
{
    const test::RegistryValue value =
        test::ReadRegistryValue(HKEY_CURRENT_USER, L"Software\\Classes\\plyclient" + subkey, name);
    // An absent value or one of another type yields "(missing)" and 0 bytes, so the expectation
    // fails on a readable value. The count is the stored size, so callers can check whether the
    // terminating null was stored.
    if (!value.present || value.type != REG_SZ) {
        return {L"(missing)", 0};
    }
    return {test::RegistryText(value), value.bytes.size()};
}

std::string ExpectedHostsBlock()
{
    // The marker line, then one "address host" line per redirected name, each ended by CRLF; the
    // hosts file must end with exactly these UTF-8 bytes.
    std::wstring block = std::wstring(HostsMarker) + L"\r\n";
    for (const std::wstring& host : RedirectedHostNames) {
        block += std::wstring(GameServerAddress) + L" " + host + L"\r\n";
    }
    return test::ToUtf8(block);
}

std::size_t Occurrences(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    // Each search restarts one byte after the last match, so overlapping matches count: "aaa"
    // holds "aa" twice. An empty piece matches at every position, giving text.size() + 1.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with an empty request log on the download server, which later checks
        // search or expect empty.
        ASSERT_TRUE(test::ResetDownloadServer());
        installDirectory = GetInstallDirectory();
        // Kept before any installer runs: failure tests expect these bytes back unchanged, and
        // ExpectInstalled looks in them for a commented localhost line.
        originalHosts = test::ReadFileBytes(HostsPath);
        SetEnvironmentVariableW(L"VORLEN_TEST_UNPACK_DELAY_MS", L"2");
    }

    // Everything a completed installation leaves, checked as a user's machine would show it.
    void ExpectInstalled(const std::wstring& installedFrom)
    {
        const std::wstring client = installDirectory + ClientFolderPiece;
        EXPECT_TRUE(test::FileExists(installDirectory + ClientExecutablePiece));
        EXPECT_EQ(test::ReadFileBytes(installDirectory + ClientExecutablePiece),
                  test::ReadFileBytes(test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe"));
        EXPECT_EQ(CountFilesRecursive(client), 1193u);  // 1,192 from the archive and AppSettings.xml
        // Compared whole, including the CRLF line ends, the tab indents and the final line end.
        EXPECT_EQ(test::ReadFileBytes(client + ClientSettingsPiece),
                  test::ToUtf8(std::wstring(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Settings>\r\n"
                                            L"\t<ContentFolder>content</ContentFolder>\r\n\t<BaseUrl>") +
                               BaseUrl + L"</BaseUrl>\r\n</Settings>\r\n"));
        EXPECT_EQ(test::ReadFileBytes(installDirectory + VersionFilePiece),
                  test::ToUtf8(std::wstring(L"{\"version\":\"") + VersionTag + L"\",\"server\":\"" + GameDomain +
                               L"\"}\r\n"));
        // The handler is a copy of the program that installed it, so a repair started from the
        // handler must leave the same bytes.
        EXPECT_EQ(test::ReadFileBytes(installDirectory + HandlerPiece), test::ReadFileBytes(installedFrom));
        EXPECT_FALSE(test::FileExists(installDirectory + ArchivePiece));

        const std::string hosts = test::ReadFileBytes(HostsPath);
        const std::string block = ExpectedHostsBlock();
        // Ending with the block means it follows all existing lines; counting the marker and the
        // last redirected name once each catches a second block appended by a reinstall.
        EXPECT_TRUE(hosts.ends_with(block)) << hosts;
        EXPECT_EQ(Occurrences(hosts, test::ToUtf8(HostsMarker)), 1u) << hosts;
        EXPECT_EQ(Occurrences(hosts, test::ToUtf8(RedirectedHostNames.back())), 1u) << hosts;
        // Only when the original hosts file had this commented line: it must survive with its CRLF
        // ending, so the lines before the block are kept.
        if (originalHosts.find("# 127.0.0.1 localhost") != std::string::npos) {
            EXPECT_NE(hosts.find("# 127.0.0.1 localhost\r\n"), std::string::npos) << hosts;
        }

        const std::wstring command = QuoteArgument(installDirectory + HandlerPiece) + L" \"%1\"";
        // 40 bytes are the 19 characters of the name plus a terminating null, two bytes each; the
        // empty "URL Protocol" value is just the null, 2 bytes.
        EXPECT_EQ(SchemeValue(L"", nullptr), std::make_pair(std::wstring(L"URL:Vorlen Protocol"), std::size_t{40}));
        EXPECT_EQ(SchemeValue(L"", L"URL Protocol"), std::make_pair(std::wstring(), std::size_t{2}));
        // The open command is the quoted handler path then "%1" in quotes; (size + 1) * 2 bytes
        // again counts its terminating null.
        EXPECT_EQ(SchemeValue(L"\\shell\\open\\command", nullptr),
                  std::make_pair(command, (command.size() + 1) * sizeof(wchar_t)));
    }

    test::LaunchRecord OpenLinkAndRecord(const std::wstring& link)
    {
        // The sample client writes this record when started; deleting it first keeps a record from
        // an earlier launch from satisfying the wait below.
        const std::wstring record = installDirectory + ClientFolderPiece + L"\\launch-record.txt";
        DeleteFileW(record.c_str());
        // Opens the link through the plyclient scheme as the shell would; the handler must exit
        // with 0 within 30 seconds, and the client it starts then has up to 20 seconds to write
        // the record.
        const DWORD exitCode = test::WaitForExit(test::StartProcess(L"", test::ShellOpenCommandLine(L"plyclient", link)), 30000);
        EXPECT_EQ(exitCode, 0u);
        test::WaitUntil([&] { return test::FileExists(record); }, 20000);
        return test::ReadLaunchRecord(record);
    }

    std::wstring installDirectory;
    std::string originalHosts;
};

TEST_F(EndToEnd, WindowInstallationThenPlayLink)
{
    // The first mode applies to the CDN and the second to the game server, as in the fallback
    // tests.
    ASSERT_TRUE(test::SetDownloadModes(L"trickle", L"exact"));
    const test::WindowRun run = test::RunWithWindow(Installer(), L"", L"e2e-window");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windowSeen);
    EXPECT_TRUE(run.windowGoneBeforeBox);
    EXPECT_EQ(run.boxText, SuccessText);
    EXPECT_EQ(run.boxIcon, test::BoxIcon::Information);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().percent, 100);
    // Every percentage the bar showed is collected: values strictly between 2 and 76 count as
    // download progress, strictly between 76 and 94 as unpack progress, so a bar that jumps from
    // start to end fails.
    std::set<int> shown;
    bool sawDownload = false, sawUnpack = false;
    for (const test::ShownProgress& p : run.progress) {
        shown.insert(p.percent);
        sawDownload = sawDownload || (p.percent > 2 && p.percent < 76);
        sawUnpack = sawUnpack || (p.percent > 76 && p.percent < 94);
    }
    EXPECT_GE(shown.size(), 5u) << "the bar should climb through the download and the unpack";
    EXPECT_TRUE(sawDownload);
    EXPECT_TRUE(sawUnpack);
    ExpectInstalled(Installer());
    // A request line starting "server " would mean the game server was asked, which only a failed
    // CDN download should cause.
    EXPECT_EQ(test::DownloadServerRequests().find("server "), std::string::npos) << "no fallback was needed";

    const std::wstring place = L"1818";
    const std::wstring ticket = L"t\"k \\\" %41+&x#y";  // the ticket ends at "&"
    const test::LaunchRecord record = OpenLinkAndRecord(L"plyclient:?place=" + place + L"&ticket=" + ticket);
    // The expected ticket keeps the quote, the backslashes, "%41" and "+" literally: the handler
    // must neither URL-decode nor lose them while quoting the client's command line, and it stops
    // before "x#y".
    const std::wstring ticketValue = L"t\"k \\\" %41+";
    // Seven arguments: the client path, then three flag and value pairs; the join URL carries the
    // place and the same ticket.
    ASSERT_EQ(record.arguments.size(), 7u) << test::ToUtf8(record.commandLine);
    EXPECT_EQ(record.arguments[0], installDirectory + ClientExecutablePiece);
    EXPECT_EQ(record.arguments[1], L"-a");
    EXPECT_EQ(record.arguments[2], std::wstring(BaseUrl) + L"/Login/Negotiate.ashx");
    EXPECT_EQ(record.arguments[3], L"-j");
    EXPECT_EQ(record.arguments[4],
              std::wstring(BaseUrl) + L"/game/PlaceLauncher.ashx?placeid=" + place + L"&ticket=" + ticketValue);
    EXPECT_EQ(record.arguments[5], L"-t");
    EXPECT_EQ(record.arguments[6], ticketValue);
}

TEST_F(EndToEnd, SilentInstallationShowsNothing)
{
    const auto [exitCode, shown] = test::RunSilent(Installer());
    EXPECT_EQ(exitCode, 0u);
    // A silent install must succeed with nothing on screen, not even a result box.
    EXPECT_FALSE(shown);
    ExpectInstalled(Installer());
}

TEST_F(EndToEnd, FallsBackToTheGameServer)
{
    // Each bad CDN mode runs a full silent install from a reset server, so the request log
    // searched afterwards belongs to that run alone.
    for (const wchar_t* cdnMode : {L"plus1", L"swapped"}) {
        ASSERT_TRUE(test::ResetDownloadServer());
        ASSERT_TRUE(test::SetDownloadModes(cdnMode, L"exact"));
        const auto [exitCode, shown] = test::RunSilent(Installer());
        EXPECT_EQ(exitCode, 0u) << test::ToUtf8(cdnMode);
        EXPECT_NE(test::DownloadServerRequests().find("server "), std::string::npos) << test::ToUtf8(cdnMode);
    }
    ExpectInstalled(Installer());
}

TEST_F(EndToEnd, BothLocationsBadShowsTheDownloadError)
{
    ASSERT_TRUE(test::SetDownloadModes(L"minus1", L"swapped"));
    const test::WindowRun run = test::RunWithWindow(Installer(), L"", L"e2e-download-error");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.windowGoneBeforeBox);
    EXPECT_EQ(run.boxText, L"Could not download a complete Vorlen client from the CDN or Vorlen server.");
    EXPECT_EQ(run.boxIcon, test::BoxIcon::Error);
    // A failed download must leave no client, no version file and the hosts file byte for byte as
    // before.
    EXPECT_FALSE(test::FileExists(installDirectory + ClientExecutablePiece));
    EXPECT_FALSE(test::FileExists(installDirectory + VersionFilePiece));
    EXPECT_EQ(test::ReadFileBytes(HostsPath), originalHosts);
}

TEST_F(EndToEnd, ReinstallationAndRepairLeaveOneCleanInstallation)
{
    ASSERT_EQ(test::RunSilent(Installer()).first, 0u);
    // A file no archive contains; its removal shows the client folder is replaced, not unpacked
    // over.
    const std::wstring stray = installDirectory + ClientFolderPiece + L"\\stray.txt";
    ASSERT_TRUE(test::WriteFileBytes(stray, "left over"));
    // An altered handler must be replaced again by a copy of the installer.
    ASSERT_TRUE(test::WriteFileBytes(installDirectory + HandlerPiece, "an old handler"));

    ASSERT_EQ(test::RunSilent(Installer()).first, 0u);
    EXPECT_FALSE(test::FileExists(stray));
    ExpectInstalled(Installer());

    // The user starts the installed handler without arguments to repair the installation.
    ASSERT_TRUE(test::WriteFileBytes(stray, "left over"));
    const std::wstring handler = installDirectory + HandlerPiece;
    const test::WindowRun repair = test::RunWithWindow(handler, L"", L"e2e-repair");
    EXPECT_EQ(repair.exitCode, 0u);
    EXPECT_EQ(repair.boxText, SuccessText);
    EXPECT_FALSE(test::FileExists(stray));
    // The repair, run from the handler copy, still leaves a handler equal to the installer's
    // bytes.
    ExpectInstalled(Installer());
}

// The player starts the installer again while Vorlen runs: silently or with its window, it
// fetches and changes nothing and asks for Vorlen to be closed; once Vorlen has ended, the
// next run installs whole.
TEST_F(EndToEnd, RunningClientIsLeftAloneUntilItEnds)
{
    ASSERT_EQ(test::RunSilent(Installer()).first, 0u);
    // Marks that any step run again would overwrite.
    ASSERT_TRUE(test::WriteFileBytes(installDirectory + HandlerPiece, "an earlier handler"));
    ASSERT_TRUE(test::WriteFileBytes(installDirectory + VersionFilePiece, "an earlier version"));
    // Restoring the hosts file as it was before the first install removes the installer's block.
    ASSERT_TRUE(test::WriteFileBytes(HostsPath, originalHosts));
    const std::wstring commandKey = L"Software\\Classes\\plyclient\\shell\\open\\command";
    {
        UniqueKey command;
        // The registered open command is overwritten with a text of the test's own; the key closes
        // when the block ends.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, commandKey.c_str(), 0, KEY_SET_VALUE, command.put()), ERROR_SUCCESS);
        const std::string earlier = test::RegistryTextBytes(L"an earlier command");
        ASSERT_EQ(RegSetValueExW(command.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(earlier.data()),
                                 static_cast<DWORD>(earlier.size())),
                  ERROR_SUCCESS);
    }
    test::RunningClient client(installDirectory + ClientExecutablePiece);
    ASSERT_TRUE(client.Running());
    // Snapshot taken while the client runs and after the marks, so any file the refused runs
    // write, delete or change shows up.
    const auto installed = test::TreeContents(installDirectory);
    // Empties the request log, so the empty log checked below means the refused runs downloaded
    // nothing.
    ASSERT_TRUE(test::ResetDownloadServer());

    const auto [silentExit, shown] = test::RunSilent(Installer());
    EXPECT_EQ(silentExit, 1u);
    EXPECT_FALSE(shown);
    const test::WindowRun run = test::RunWithWindow(Installer(), L"", L"e2e-client-running");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.windowSeen);
    EXPECT_TRUE(run.windowGoneBeforeBox);
    EXPECT_EQ(run.boxText,
              L"Could not update the Vorlen client while it is running. Close Vorlen and run the installer again.");
    EXPECT_EQ(run.boxIcon, test::BoxIcon::Error);

    EXPECT_TRUE(client.Running());
    EXPECT_EQ(test::TreeContents(installDirectory), installed);
    EXPECT_EQ(test::ReadFileBytes(HostsPath), originalHosts);
    EXPECT_EQ(SchemeValue(L"\\shell\\open\\command", nullptr).first, L"an earlier command");
    EXPECT_EQ(test::DownloadServerRequests(), "");

    // Once the client has ended, the next silent run must install everything again over the marks.
    client.End();
    ASSERT_EQ(test::RunSilent(Installer()).first, 0u);
    ExpectInstalled(Installer());
}

TEST_F(EndToEnd, PlayLinkBeforeAnyInstallation)
{
    const std::wstring program = Installer();
    // The installer itself is given a Play link on a prefix where nothing is installed.
    const test::StartedProcess process =
        test::StartProcess(program, QuoteArgument(program) + L" \"plyclient:place=1&ticket=2\"");
    // The box is looked for only among windows of that process; it must be answered before the
    // installer exits with 1.
    const HWND box = test::WaitForMessageBox(L"Vorlen", 30000, process.id);
    ASSERT_TRUE(box);
    EXPECT_EQ(test::MessageBoxText(box), NotInstalledText);
    EXPECT_EQ(test::MessageBoxIcon(box), test::BoxIcon::Error);
    test::PressOk(box);
    EXPECT_EQ(test::WaitForExit(process, 30000), 1u);
}

}  // namespace
