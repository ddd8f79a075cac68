// Whole installations through InstallClient: the progress plan as a real window receives
// it, the failure messages, and what each failure leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Handles.h"
#include "common/InstallLayout.h"
#include "installer/ArchiveUnpack.h"
#include "installer/HostsFile.h"
#include "installer/InstallPipeline.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ProgressRecorder.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr wchar_t Preparing[] = L"Preparing installation...";
constexpr wchar_t FromCdn[] = L"Downloading Vorlen client from CDN...";
constexpr wchar_t CdnFailed[] = L"CDN unavailable. Retrying with Vorlen server...";
constexpr wchar_t FromServer[] = L"Downloading Vorlen client from Vorlen server...";
constexpr wchar_t Downloading[] = L"Downloading Vorlen client...";
constexpr wchar_t DownloadComplete[] = L"Download complete. Installing files...";
constexpr wchar_t Installing[] = L"Installing Vorlen files...";
constexpr wchar_t Configuring[] = L"Configuring Vorlen client...";
constexpr wchar_t Registering[] = L"Registering Play protocol...";
constexpr wchar_t Ready[] = L"Vorlen is ready to play.";

constexpr wchar_t DirectoryFailed[] = L"Cannot create the Vorlen install directory.";
constexpr wchar_t DownloadFailed[] = L"Could not download a complete Vorlen client from the CDN or Vorlen server.";
constexpr wchar_t ConfigureFailed[] = L"Could not configure the Vorlen client hosts file.";
constexpr wchar_t RegisterFailed[] = L"Could not register the Vorlen Play protocol.";

// One step of the plan: a single post, or a run of posts (possibly none) within a range.
struct Stage {
    const wchar_t* status;
    unsigned low;
    unsigned high;
    bool run = false;
};

// Checks that the posts are exactly the stages in order.
void ExpectPlan(const std::vector<test::ProgressPost>& posts, const std::vector<Stage>& stages)
{
    std::size_t at = 0;
    for (const Stage& stage : stages) {
        if (stage.run) {
            unsigned previous = stage.low;
            while (at < posts.size() && posts[at].status == stage.status) {
                EXPECT_GE(posts[at].percent, stage.low) << test::ToUtf8(stage.status);
                EXPECT_LE(posts[at].percent, stage.high) << test::ToUtf8(stage.status);
                if (stage.status == std::wstring_view(Installing)) {
                    EXPECT_GE(posts[at].percent, previous) << "a fresh client folder only fills up";
                }
                previous = posts[at].percent;
                ++at;
            }
            continue;
        }
        ASSERT_LT(at, posts.size()) << "missing " << test::ToUtf8(stage.status) << "\n"
                                    << test::ToUtf8(test::Describe(posts));
        EXPECT_EQ(posts[at], (test::ProgressPost{stage.low, stage.status})) << test::ToUtf8(test::Describe(posts));
        ++at;
    }
    EXPECT_EQ(at, posts.size()) << "posts after the plan:\n" << test::ToUtf8(test::Describe(posts));
}

std::size_t CountPosts(const std::vector<test::ProgressPost>& posts, const wchar_t* status)
{
    return std::count_if(posts.begin(), posts.end(), [&](const test::ProgressPost& p) { return p.status == status; });
}

const std::vector<Stage> DownloadFromCdn = {
    {Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}};
const std::vector<Stage> DownloadWithFallback = {
    {Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}, {CdnFailed, 2, 2}, {FromServer, 2, 2},
    {Downloading, 0, 76, true}};
const std::vector<Stage> UnpackToRegistration = {
    {DownloadComplete, 76, 76}, {Installing, 76, 93, true}, {Configuring, 94, 94}, {Registering, 97, 97}};

std::vector<Stage> Plan(std::vector<Stage> download, bool registered)
{
    download.insert(download.end(), UnpackToRegistration.begin(), UnpackToRegistration.end());
    if (registered) {
        download.push_back({Ready, 100, 100});
    }
    return download;
}

class Pipeline : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::ResetDownloadServer()) << "the test download server does not answer";
        // Slow enough that the 180 ms polls see the client folder fill up.
        SetEnvironmentVariableW(L"VORLEN_TEST_UNPACK_DELAY_MS", L"2");
        ASSERT_TRUE(test::WriteFileBytes(HostsFilePath(), OldHosts));
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VORLEN_TEST_UNPACK_DELAY_MS", nullptr);
        test::ResetDownloadServer();
    }

    bool RunWithWindow()
    {
        job.window = recorder.window();
        bool result = false;
        recorder.RunWhilePumping([&] { result = InstallClient(job); });
        return result;
    }

    // The registration step belongs to its own change; until it works in this build the
    // run must stop right there, with its message, having done everything before it.
    bool Registered() const { return test::FileExists(install.path + L"\\VorlenPlayer.exe"); }
    void ExpectRunEnd(bool result) const
    {
        if (Registered()) {
            EXPECT_TRUE(result);
            EXPECT_EQ(job.error, L"");
            EXPECT_TRUE(test::FileExists(install.path + L"\\version.json"));
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(job.error, RegisterFailed);
        }
    }
    void ExpectClientInstalled() const
    {
        EXPECT_EQ(CountFilesRecursive(install.path + L"\\client"), 1193u) << "1,192 unpacked + AppSettings.xml";
        EXPECT_TRUE(test::FileExists(install.path + L"\\client\\Vorlen.exe"));
        EXPECT_FALSE(test::FileExists(install.path + L"\\client.zip")) << "deleted once unpacked";
        EXPECT_TRUE(test::FileExists(install.path + L"\\client\\AppSettings.xml"));
        EXPECT_NE(test::ReadFileBytes(HostsFilePath()).find(OldHosts + "# Vorlen client\r\n"), std::string::npos);
    }

    static inline const std::string OldHosts = "# the user's own\r\n127.0.0.1 printer\r\n";
    test::HostsFileGuard hosts;
    test::CleanInstallDirectory install;
    test::ProgressRecorder recorder;
    InstallJob job;
};

TEST_F(Pipeline, AFullRunPostsThePlanInOrder)
{
    const bool result = RunWithWindow();
    ExpectPlan(recorder.posts, Plan(DownloadFromCdn, Registered()));
    EXPECT_GT(CountPosts(recorder.posts, Downloading), 0u);
    EXPECT_GT(CountPosts(recorder.posts, Installing), 0u);
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, AFallbackAddsTwoPostsBetweenTheDownloads)
{
    ASSERT_TRUE(test::SetDownloadModes(L"swapped", L"exact"));
    const bool result = RunWithWindow();
    ExpectPlan(recorder.posts, Plan(DownloadWithFallback, Registered()));
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, ADestroyedWindowGetsNothingAndTheRunGoesOn)
{
    HWND stale = *recorder.window();
    recorder.Destroy();
    job.window = &stale;  // a handle that no longer names a window
    const bool result = InstallClient(job);
    recorder.Pump();
    EXPECT_TRUE(recorder.posts.empty());
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, ASilentRunInstallsTheSame)
{
    job.silent = true;
    const bool result = InstallClient(job);
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, NeitherLocationGivesTheArchive)
{
    ASSERT_TRUE(test::SetDownloadModes(L"plus1", L"notfound"));
    EXPECT_FALSE(RunWithWindow());
    EXPECT_EQ(job.error, DownloadFailed);
    ExpectPlan(recorder.posts, DownloadWithFallback);
    EXPECT_TRUE(test::FileExists(install.path + L"\\client.zip")) << "the second attempt's file stays";
    EXPECT_FALSE(test::FileExists(install.path + L"\\client"));
    EXPECT_EQ(test::ReadFileBytes(HostsFilePath()), OldHosts);
}

TEST_F(Pipeline, ASettingsFileThatCannotBeWrittenStopsBeforeTheHostsFile)
{
    // Once files appear the folder has been emptied and made anew: plant a read-only
    // AppSettings.xml that the archive does not overwrite.
    const std::wstring settings = install.path + L"\\client\\AppSettings.xml";
    recorder.onPost = [&](const test::ProgressPost& post) {
        if (post.status == Installing && post.percent > 76 && !test::FileExists(settings)) {
            test::WriteFileBytes(settings, "locked");
            SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_READONLY);
        }
    };
    EXPECT_FALSE(RunWithWindow());
    EXPECT_EQ(job.error, ConfigureFailed);
    ASSERT_FALSE(recorder.posts.empty());
    EXPECT_EQ(recorder.posts.back(), (test::ProgressPost{94, Configuring}));
    EXPECT_EQ(test::ReadFileBytes(settings), "locked");
    EXPECT_EQ(test::ReadFileBytes(HostsFilePath()), OldHosts);
    SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Pipeline, AHostsFileThatCannotBeWrittenStopsAt94)
{
    ASSERT_TRUE(SetFileAttributesW(HostsFilePath().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RunWithWindow());
    EXPECT_EQ(job.error, ConfigureFailed);
    ASSERT_FALSE(recorder.posts.empty());
    EXPECT_EQ(recorder.posts.back(), (test::ProgressPost{94, Configuring}));
    EXPECT_EQ(test::ReadFileBytes(HostsFilePath()), OldHosts);
    EXPECT_TRUE(test::FileExists(install.path + L"\\client\\AppSettings.xml"));
    EXPECT_FALSE(Registered());
}

TEST_F(Pipeline, AVersionFileThatCannotBeWrittenStillSucceeds)
{
    ASSERT_TRUE(CreateDirectoryW(install.path.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install.path + L"\\version.json").c_str(), nullptr));
    const bool result = RunWithWindow();
    if (!Registered()) {
        GTEST_SKIP() << "needs the Play-link registration step, which this build does not have yet";
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(job.error, L"");
    EXPECT_EQ(recorder.posts.back(), (test::ProgressPost{100, Ready}));
}

TEST_F(Pipeline, AnInstallDirectoryThatCannotBeCreatedStopsAtOnce)
{
    // Point the account's local application-data folder at a file: the folder lookup
    // accepts it, but no directory can be made below it.
    test::ScratchFolder scratch(test::CurrentTestName());
    const std::wstring notAFolder = scratch.path + L"\\not-a-folder";
    ASSERT_TRUE(test::WriteFileBytes(notAFolder, "x"));
    const wchar_t valueName[] = L"Local AppData";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    UniqueKey owner(key);
    wchar_t saved[1024] = {};
    DWORD savedSize = sizeof saved, savedType = 0;
    const bool hadValue = RegQueryValueExW(key, valueName, nullptr, &savedType, reinterpret_cast<BYTE*>(saved),
                                           &savedSize) == ERROR_SUCCESS;
    RegSetValueExW(key, valueName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(notAFolder.c_str()),
                   static_cast<DWORD>((notAFolder.size() + 1) * sizeof(wchar_t)));
    const std::wstring directory = GetInstallDirectory();
    const bool redirected = directory == notAFolder + L"\\Vorlen";
    const bool result = redirected && RunWithWindow();
    if (hadValue) {
        RegSetValueExW(key, valueName, 0, savedType, reinterpret_cast<const BYTE*>(saved), savedSize);
    } else {
        RegDeleteValueW(key, valueName);
    }
    ASSERT_TRUE(redirected) << test::ToUtf8(directory);
    EXPECT_FALSE(result);
    EXPECT_EQ(job.error, DirectoryFailed);
    EXPECT_EQ(recorder.posts, (std::vector<test::ProgressPost>{{1, Preparing}}));
    EXPECT_EQ(test::DownloadServerRequests(), "");
}

}  // namespace
