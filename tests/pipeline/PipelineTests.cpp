// Whole installations through InstallClient: the progress plan as a real window receives
// it, the failure messages, and what each failure leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/DirectoryTree.h"
#include "common/Handles.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "installer/ArchiveUnpack.h"
#include "installer/HostsFile.h"
#include "installer/InstallPipeline.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ProgressRecorder.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

// Progress texts as InstallClient posts them; ExpectPlan compares them character for character, so
// any change in the installer's wording must be made here too.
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

// The texts each failing step leaves in job.error.
constexpr wchar_t DirectoryFailed[] = L"Cannot create the Vorlen install directory.";
constexpr wchar_t DownloadFailed[] = L"Could not download a complete Vorlen client from the CDN or Vorlen server.";
constexpr wchar_t ConfigureFailed[] = L"Could not configure the Vorlen client hosts file.";
constexpr wchar_t UnpackFailed[] = L"Could not unpack client.zip. Windows PowerShell 5 or newer is required.";
constexpr wchar_t RegisterFailed[] = L"Could not register the Vorlen Play protocol.";
constexpr wchar_t ClientRunning[] =
    L"Could not update the Vorlen client while it is running. Close Vorlen and run the installer again.";

// The protocol keys under HKEY_CURRENT_USER; SetUp and TearDown delete the whole scheme tree so
// every case starts and ends unregistered.
constexpr wchar_t SchemeKey[] = L"Software\\Classes\\plyclient";
constexpr wchar_t CommandKey[] = L"Software\\Classes\\plyclient\\shell\\open\\command";

// One step of the plan: a single post, or a run of posts (possibly none) within a range.
struct Stage {
    // For a single post, low is the exact percent expected and high is not read; for a run, low
    // and high bound every post inclusively.
    const wchar_t* status;
    unsigned low;
    unsigned high;
    bool run = false;
};

// Checks that the posts are exactly the stages in order.
void ExpectPlan(const std::vector<test::ProgressPost>& posts, const std::vector<Stage>& stages)
{
    // Index into posts; each stage consumes from here, so the whole list is walked once, in order.
    std::size_t at = 0;
    for (const Stage& stage : stages) {
        // A run takes posts for as long as their status matches and may take none, so a download
        // fast enough to post no Downloading percent still fits the plan.
        if (stage.run) {
            // Starting at low means the first Installing post is held only to the range; each
            // later one must not fall below the one before.
            unsigned previous = stage.low;
            while (at < posts.size() && posts[at].status == stage.status) {
                EXPECT_GE(posts[at].percent, stage.low) << test::ToUtf8(stage.status);
                EXPECT_LE(posts[at].percent, stage.high) << test::ToUtf8(stage.status);
                // Compared as text through wstring_view rather than as pointers; only Installing
                // is checked for order, Downloading runs are not.
                if (stage.status == std::wstring_view(Installing)) {
                    EXPECT_GE(posts[at].percent, previous) << "a fresh client folder only fills up";
                }
                previous = posts[at].percent;
                ++at;
            }
            continue;
        }
        // An ASSERT here returns from ExpectPlan at once, so a plan longer than the posts never
        // indexes past their end.
        ASSERT_LT(at, posts.size()) << "missing " << test::ToUtf8(stage.status) << "\n"
                                    << test::ToUtf8(test::Describe(posts));
        // A single stage must match both the status and the exact percent in low, e.g. Configuring
        // at exactly 94.
        EXPECT_EQ(posts[at], (test::ProgressPost{stage.low, stage.status})) << test::ToUtf8(test::Describe(posts));
        ++at;
    }
    // Posts left over after the last stage fail as well, so a run that goes on past its expected
    // stop is caught.
    EXPECT_EQ(at, posts.size()) << "posts after the plan:\n" << test::ToUtf8(test::Describe(posts));
}

std::size_t CountPosts(const std::vector<test::ProgressPost>& posts, const wchar_t* status)
{
    // Counts by text, so the pointer passed need not be the constant the installer used.
    return std::count_if(posts.begin(), posts.end(), [&](const test::ProgressPost& p) { return p.status == status; });
}

// The CDN path alone: Preparing at 1, the CDN notice at 2, then any number of Downloading posts
// from 0 to 76.
const std::vector<Stage> DownloadFromCdn = {
    {Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}};
// The fallback repeats the Downloading run after the two notices at 2, so the percent may start
// again from 0.
const std::vector<Stage> DownloadWithFallback = {
    {Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}, {CdnFailed, 2, 2}, {FromServer, 2, 2},
    {Downloading, 0, 76, true}};
// Shared by both download paths: 76 when the download is done, Installing between 76 and 93, then
// 94 and 97.
const std::vector<Stage> UnpackToRegistration = {
    {DownloadComplete, 76, 76}, {Installing, 76, 93, true}, {Configuring, 94, 94}, {Registering, 97, 97}};

std::vector<Stage> Plan(std::vector<Stage> download)
{
    // The full plan is a download part, then the unpack-to-registration part, then Ready at 100.
    download.insert(download.end(), UnpackToRegistration.begin(), UnpackToRegistration.end());
    download.push_back({Ready, 100, 100});
    return download;
}

// The plan of a run that stops after the post of this status (the last one it makes).
std::vector<Stage> PlanUpTo(const wchar_t* status)
{
    // The status must name a single-post stage of the CDN plan; run stages are skipped by the
    // search. For example PlanUpTo(Configuring) keeps Preparing through Configuring and drops
    // Registering and Ready.
    std::vector<Stage> plan = Plan(DownloadFromCdn);
    const auto last = std::find_if(plan.begin(), plan.end(), [&](const Stage& stage) {
        return std::wstring_view(stage.status) == status && !stage.run;
    });
    plan.erase(last + 1, plan.end());
    return plan;
}

// Public, so that the failure table's cases can arrange and check through it.
class Pipeline : public testing::Test {
public:
    void SetUp() override
    {
        // Members are built before SetUp, so HostsFileGuard has already saved the real hosts file
        // and CleanInstallDirectory has emptied the install directory.
        test::DeleteRegistryTree(HKEY_CURRENT_USER, SchemeKey);
        ASSERT_TRUE(test::ResetDownloadServer()) << "the test download server does not answer";
        // Slow enough that the 180 ms polls see the client folder fill up.
        SetEnvironmentVariableW(L"VORLEN_TEST_UNPACK_DELAY_MS", L"2");
        // A known hosts file lets the cases check that the user's lines survive, or that the file
        // is exactly as it was.
        ASSERT_TRUE(test::WriteFileBytes(HostsFilePath(), OldHosts));
    }
    void TearDown() override
    {
        // Set only by an arrange step that changed state the other members do not restore, such as
        // RedirectLocalAppDataToAFile; it runs before the rest of the cleanup.
        if (undo) {
            undo();
        }
        // A null value removes the variable, so later tests unpack at full speed.
        SetEnvironmentVariableW(L"VORLEN_TEST_UNPACK_DELAY_MS", nullptr);
        test::ResetDownloadServer();
        test::DeleteRegistryTree(HKEY_CURRENT_USER, SchemeKey);
    }

    bool RunWithWindow()
    {
        // The job gets the recorder's window and InstallClient runs through RunWhilePumping, so
        // its posts end up in recorder.posts for ExpectPlan.
        job.window = recorder.window();
        // Starts false, so a run that never assigns it counts as failed.
        bool result = false;
        recorder.RunWhilePumping([&] { result = InstallClient(job); });
        return result;
    }

    void ExpectRegistered() const
    {
        // The handler copy must be byte for byte the running test binary.
        EXPECT_EQ(test::ReadFileBytes(install.path + L"\\VorlenPlayer.exe"), test::ReadFileBytes(GetModulePath()))
            << "the handler copy is this program";
        // The three values the scheme needs: its default description, an empty "URL Protocol"
        // value, and a command line quoting the handler's path and passing the link as "%1".
        const struct {
            const wchar_t* key;
            const wchar_t* name;
            std::wstring text;
        } values[] = {
            {SchemeKey, nullptr, L"URL:Vorlen Protocol"},
            {SchemeKey, L"URL Protocol", L""},
            {CommandKey, nullptr, L"\"" + install.path + L"\\VorlenPlayer.exe\" \"%1\""},
        };
        for (const auto& v : values) {
            const test::RegistryValue value = test::ReadRegistryValue(HKEY_CURRENT_USER, v.key, v.name);
            // Both presence and REG_SZ type are required; the text is then compared as the bytes
            // RegistryTextBytes gives for it.
            EXPECT_TRUE(value.present && value.type == REG_SZ)
                << test::ToUtf8(v.key) << " " << (v.name ? test::ToUtf8(v.name) : "(default)");
            EXPECT_EQ(value.bytes, test::RegistryTextBytes(v.text));
        }
    }
    void ExpectRunEnd(bool result) const
    {
        EXPECT_TRUE(result);
        EXPECT_EQ(job.error, L"");
        ExpectRegistered();
        // version.json holds VersionTag and GameDomain on one line ending in CRLF.
        EXPECT_EQ(test::ReadFileBytes(install.path + L"\\version.json"),
                  test::ToUtf8(std::wstring(L"{\"version\":\"") + VersionTag + L"\",\"server\":\"" + GameDomain +
                               L"\"}\r\n"));
    }
    void ExpectClientInstalled() const
    {
        EXPECT_EQ(CountFilesRecursive(install.path + L"\\client"), 1193u) << "1,192 unpacked + AppSettings.xml";
        EXPECT_TRUE(test::FileExists(install.path + L"\\client\\Vorlen.exe"));
        EXPECT_FALSE(test::FileExists(install.path + L"\\client.zip")) << "deleted once unpacked";
        EXPECT_TRUE(test::FileExists(install.path + L"\\client\\AppSettings.xml"));
        // Finding OldHosts directly followed by the marker proves the user's lines were kept
        // whole, ahead of the added block.
        EXPECT_NE(test::ReadFileBytes(HostsFilePath()).find(OldHosts + "# Vorlen client\r\n"), std::string::npos);
    }

    static inline const std::string OldHosts = "# the user's own\r\n127.0.0.1 printer\r\n";
    // Declared before install, recorder and job, so it is destroyed after them and puts the real
    // hosts file back last, after TearDown.
    test::HostsFileGuard hosts;
    test::CleanInstallDirectory install;
    test::ProgressRecorder recorder;
    InstallJob job;
    std::function<void()> undo;  // puts back what a case changed outside the prefix's usual state
};

TEST_F(Pipeline, AFullRunPostsThePlanInOrder)
{
    const bool result = RunWithWindow();
    ExpectPlan(recorder.posts, Plan(DownloadFromCdn));
    // ExpectPlan accepts empty runs; these two checks require that both the download and the
    // unpack posted at least one percent.
    EXPECT_GT(CountPosts(recorder.posts, Downloading), 0u);
    EXPECT_GT(CountPosts(recorder.posts, Installing), 0u);
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, AFallbackAddsTwoPostsBetweenTheDownloads)
{
    // Modes for the first and second location: the CDN attempt fails and the server attempt
    // succeeds, as the fallback plan checked below requires.
    ASSERT_TRUE(test::SetDownloadModes(L"swapped", L"exact"));
    const bool result = RunWithWindow();
    ExpectPlan(recorder.posts, Plan(DownloadWithFallback));
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, ADestroyedWindowGetsNothingAndTheRunGoesOn)
{
    // The handle is copied out before Destroy, since job.window points at a handle rather than
    // holding one.
    HWND stale = *recorder.window();
    recorder.Destroy();
    job.window = &stale;  // a handle that no longer names a window
    const bool result = InstallClient(job);
    // Pumping after the run delivers anything that was posted, so the empty check below is
    // meaningful.
    recorder.Pump();
    EXPECT_TRUE(recorder.posts.empty());
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, ASilentRunInstallsTheSame)
{
    // No window is given; the run must still finish with the same files and registration.
    job.silent = true;
    const bool result = InstallClient(job);
    ExpectRunEnd(result);
    ExpectClientInstalled();
}

TEST_F(Pipeline, AVersionFileThatCannotBeWrittenStillSucceeds)
{
    ASSERT_TRUE(CreateDirectoryW(install.path.c_str(), nullptr));
    // A directory named version.json makes the version write fail while every other step succeeds.
    ASSERT_TRUE(CreateDirectoryW((install.path + L"\\version.json").c_str(), nullptr));
    EXPECT_TRUE(RunWithWindow());
    EXPECT_EQ(job.error, L"");
    ExpectPlan(recorder.posts, Plan(DownloadFromCdn));
    // Only registration is checked, since version.json cannot hold the expected text.
    ExpectRegistered();
}

// A failing step: its message, the posts up to it and no further, and what stays as it was.
class PipelineFailure;
// what becomes the case's test name, arrange runs before the installation, message must equal
// job.error, plan is the posts expected up to the stop, and expectLeft checks what remains.
struct Failure {
    const char* what;
    std::function<void(PipelineFailure&)> arrange;
    const wchar_t* message;
    std::vector<Stage> plan;
    std::function<void(const PipelineFailure&)> expectLeft;
};

class PipelineFailure : public Pipeline, public testing::WithParamInterface<Failure> {
public:
    void ExpectHostsUntouched() const { EXPECT_EQ(test::ReadFileBytes(HostsFilePath()), OldHosts); }
    void ExpectNeitherRegisteredNorVersioned() const
    {
        EXPECT_FALSE(test::FileExists(install.path + L"\\VorlenPlayer.exe"));
        EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, SchemeKey));
        EXPECT_FALSE(test::FileExists(install.path + L"\\version.json"));
    }
    // An earlier installation, each file with bytes of its own, whose client the player
    // runs; what it holds is kept in installed.
    void PlantRunningInstallation()
    {
        const std::wstring client = install.path + L"\\client";
        ASSERT_TRUE(CreateDirectoryTree(client + L"\\content"));
        // A real executable is copied to the client's path so a process actually runs from the
        // folder the installer would replace.
        ASSERT_TRUE(CopyFileW((test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe").c_str(),
                              (client + L"\\Vorlen.exe").c_str(), FALSE));
        for (const auto& [path, bytes] : {std::pair{client + L"\\AppSettings.xml", "earlier settings"},
                                          {client + L"\\content\\map.dat", "earlier map"},
                                          {install.path + L"\\VorlenPlayer.exe", "earlier handler"},
                                          {install.path + L"\\version.json", "earlier version"}}) {
            ASSERT_TRUE(test::WriteFileBytes(path, bytes));
        }
        runningClient.emplace(client + L"\\Vorlen.exe");
        ASSERT_TRUE(runningClient->Running());
        // The snapshot is taken after the client starts, so ExpectInstallationAsItWas compares
        // every file and its bytes with this state.
        installed = test::TreeContents(install.path);
    }
    void ExpectInstallationAsItWas() const
    {
        EXPECT_EQ(test::TreeContents(install.path), installed);
        ExpectHostsUntouched();
        EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, SchemeKey));
    }
    // Keeps a file of the old client open through the unpack case.
    UniqueFile holder;
    std::optional<test::RunningClient> runningClient;
    std::map<std::wstring, std::string> installed;
};

TEST_P(PipelineFailure, StopsWithItsMessageAndLeavesTheRest)
{
    const Failure& failure = GetParam();
    failure.arrange(*this);
    // An ASSERT inside arrange returns only from the lambda; this stops the case instead of
    // running the installer on a half-arranged machine.
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_FALSE(RunWithWindow());
    // The open file is released right after the run, before the checks, so the files it pinned can
    // be read and later deleted.
    holder.reset();
    EXPECT_EQ(job.error, failure.message);
    ExpectPlan(recorder.posts, failure.plan);
    failure.expectLeft(*this);
}

// Points the account's local application-data folder at a file: the folder lookup accepts
// it, but no directory can be made below it.
void RedirectLocalAppDataToAFile(PipelineFailure& p)
{
    const std::wstring notAFolder = L"C:\\vorlen-tests\\pipeline\\not-a-folder";
    test::DeleteTree(notAFolder);
    // A plain file where the folder lookup will point.
    ASSERT_TRUE(test::WriteFileBytes(notAFolder, "x"));
    const wchar_t* const valueName = L"Local AppData";
    const wchar_t* const folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // The old value is read first so undo can put it back, or remove it if there was none.
    const test::RegistryValue saved = test::ReadRegistryValue(HKEY_CURRENT_USER, folders, valueName);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, folders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    UniqueKey owner(key);
    // The size counts the terminating null: a path of n characters takes (n + 1) * 2 bytes.
    RegSetValueExW(key, valueName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(notAFolder.c_str()),
                   static_cast<DWORD>((notAFolder.size() + 1) * sizeof(wchar_t)));
    // Captures by value, since it runs in TearDown, long after these locals are gone.
    p.undo = [=] {
        HKEY restore = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, folders, 0, KEY_SET_VALUE, &restore) == ERROR_SUCCESS) {
            const UniqueKey restoreOwner(restore);
            if (saved.present) {
                RegSetValueExW(restore, valueName, 0, saved.type, reinterpret_cast<const BYTE*>(saved.bytes.data()),
                               static_cast<DWORD>(saved.bytes.size()));
            } else {
                RegDeleteValueW(restore, valueName);
            }
        }
        test::DeleteTree(notAFolder);
    };
    // Proves the install directory now resolves below the file, so the case truly fails at making
    // the directory.
    ASSERT_EQ(GetInstallDirectory(), notAFolder + L"\\Vorlen");
}

// One entry per failing step, in the order the installer reaches them.
const Failure Failures[] = {
    {"the install directory cannot be created", RedirectLocalAppDataToAFile, DirectoryFailed, {{Preparing, 1, 1}},
     [](const PipelineFailure&) { EXPECT_EQ(test::DownloadServerRequests(), ""); }},
    {"neither location gives the archive",
     [](PipelineFailure&) { ASSERT_TRUE(test::SetDownloadModes(L"plus1", L"notfound")); }, DownloadFailed,
     DownloadWithFallback,
     [](const PipelineFailure& t) {
         EXPECT_TRUE(test::FileExists(t.install.path + L"\\client.zip")) << "the second attempt's file stays";
         EXPECT_FALSE(test::FileExists(t.install.path + L"\\client"));
         t.ExpectHostsUntouched();
         t.ExpectNeitherRegisteredNorVersioned();
     }},
    {"the client runs when the installer starts", [](PipelineFailure& t) { t.PlantRunningInstallation(); },
     ClientRunning, {{Preparing, 1, 1}},
     [](const PipelineFailure& t) {
         // The running client is found before the download starts.
         EXPECT_EQ(test::DownloadServerRequests(), "") << "nothing is fetched in vain";
         t.ExpectInstallationAsItWas();
     }},
    {"the player starts the client during the download",
     [](PipelineFailure& t) {
         t.PlantRunningInstallation();
         // The planted client is dropped here; onPost starts one again once the CDN notice shows
         // the download is under way.
         t.runningClient.reset();
         // Slow enough that the client runs well before the archive is complete.
         ASSERT_TRUE(test::SetDownloadModes(L"trickle", L""));
         t.recorder.onPost = [&t](const test::ProgressPost& post) {
             // The check on runningClient starts the client once, however many posts follow.
             if (post.status == FromCdn && !t.runningClient) {
                 t.runningClient.emplace(t.install.path + L"\\client\\Vorlen.exe");
             }
         };
     },
     ClientRunning, {{Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}, {DownloadComplete, 76, 76}},
     [](const PipelineFailure& t) {
         ASSERT_TRUE(t.runningClient && t.runningClient->Running());
         t.ExpectInstallationAsItWas();  // the downloaded archive is gone too
     }},
    {"the unpack fails half-way",
     [](PipelineFailure& t) {
         // Another program holds a file of the old client that comes late in the archive:
         // PowerShell can neither remove nor write it, and stops there.
         const std::wstring held = t.install.path + L"\\client\\shaders\\item0100.dat";
         ASSERT_TRUE(CreateDirectoryTree(t.install.path + L"\\client\\shaders"));
         ASSERT_TRUE(test::WriteFileBytes(held, "held"));
         // A share mode of 0 lets no other handle open the file while holder keeps it open.
         t.holder.reset(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
         ASSERT_TRUE(t.holder);
     },
     UnpackFailed, {{Preparing, 1, 1}, {FromCdn, 2, 2}, {Downloading, 0, 76, true}, {DownloadComplete, 76, 76},
                    {Installing, 76, 93, true}},
     [](const PipelineFailure& t) {
         const std::wstring client = t.install.path + L"\\client";
         EXPECT_EQ(test::ReadFileBytes(t.install.path + L"\\client.zip"), test::ReadFileBytes(test::ClientArchive()))
             << "the archive stays";
         // As PowerShell left it: what came before the held file, and the held file as it was.
         EXPECT_TRUE(test::FileExists(client + L"\\Vorlen.exe"));
         // The held file keeps its old bytes and the file after it in the archive was never
         // written, showing the unpack stopped at the held file.
         EXPECT_EQ(test::ReadFileBytes(client + L"\\shaders\\item0100.dat"), "held");
         EXPECT_FALSE(test::FileExists(client + L"\\shaders\\item0110.dat"));
         // AppSettings.xml is written only after a complete unpack.
         EXPECT_FALSE(test::FileExists(client + L"\\AppSettings.xml"));
         t.ExpectHostsUntouched();
         t.ExpectNeitherRegisteredNorVersioned();
     }},
    {"AppSettings.xml cannot be written",
     [](PipelineFailure& t) {
         // Once files appear the folder has been emptied and made anew: plant a read-only
         // AppSettings.xml that the archive does not overwrite.
         const std::wstring settings = t.install.path + L"\\client\\AppSettings.xml";
         t.recorder.onPost = [settings](const test::ProgressPost& post) {
             // An Installing post above 76 means unpacking has begun, so the planted file lands in
             // the new folder; the existence check plants it once.
             if (post.status == Installing && post.percent > 76 && !test::FileExists(settings)) {
                 test::WriteFileBytes(settings, "locked");
                 SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_READONLY);
             }
         };
     },
     ConfigureFailed, PlanUpTo(Configuring),
     [](const PipelineFailure& t) {
         EXPECT_EQ(test::ReadFileBytes(t.install.path + L"\\client\\AppSettings.xml"), "locked");
         t.ExpectHostsUntouched();
         t.ExpectNeitherRegisteredNorVersioned();
     }},
    {"the hosts file cannot be written",
     [](PipelineFailure&) { ASSERT_TRUE(SetFileAttributesW(HostsFilePath().c_str(), FILE_ATTRIBUTE_READONLY)); },
     ConfigureFailed, PlanUpTo(Configuring),
     [](const PipelineFailure& t) {
         t.ExpectHostsUntouched();
         EXPECT_TRUE(test::FileExists(t.install.path + L"\\client\\AppSettings.xml"));
         t.ExpectNeitherRegisteredNorVersioned();
     }},
    {"the handler copy cannot be made",
     [](PipelineFailure& t) {
         // A folder stands where the copy goes.
         ASSERT_TRUE(CreateDirectoryTree(t.install.path + L"\\VorlenPlayer.exe"));
     },
     RegisterFailed, PlanUpTo(Registering),
     [](const PipelineFailure& t) {
         // Configuration precedes registration and is not undone when registration fails.
         EXPECT_NE(test::ReadFileBytes(HostsFilePath()).find(t.OldHosts + "# Vorlen client\r\n"), std::string::npos)
             << "the hosts file was rewritten already";
         EXPECT_TRUE(test::FileExists(t.install.path + L"\\client\\AppSettings.xml"));
         EXPECT_FALSE(test::RegistryKeyExists(HKEY_CURRENT_USER, SchemeKey)) << "the registry is not touched";
         EXPECT_FALSE(test::FileExists(t.install.path + L"\\version.json"));
     }},
};

INSTANTIATE_TEST_SUITE_P(EachStep, PipelineFailure, testing::ValuesIn(Failures),
                         [](const testing::TestParamInfo<Failure>& info) {
                             // Each character that is not a letter or digit becomes an underscore,
                             // e.g. "the hosts file cannot be written" gives
                             // the_hosts_file_cannot_be_written.
                             std::string name;
                             for (const char c : std::string(info.param.what)) {
                                 // The cast to unsigned char keeps isalnum defined for bytes above
                                 // 127.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
