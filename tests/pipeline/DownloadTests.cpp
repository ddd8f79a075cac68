// The download step: the callback's slots, its posts to a real window, the integrity test
// on real files, and downloads from the local test server.
#include <gtest/gtest.h>

#include <windows.h>
#include <urlmon.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/Settings.h"
#include "installer/ClientDownload.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ProgressRecorder.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr wchar_t DownloadingStatus[] = L"Downloading Vorlen client...";

// Progress is scaled to 0..76 and rounded down: 50 of 100 gives 38, 1 of 100 gives 0 and 99 of 100
// gives 75. Progress past the maximum stays at 76. Values at the top of the 32-bit range must
// still give 76 and 75 rather than a wrapped result.
TEST(DownloadPercent, ScalesTo76AndStopsThere)
{
    const struct {
        std::uint64_t progress, maximum;
        unsigned percent;
    } cases[] = {{0, 100, 0},   {1, 100, 0},   {50, 100, 38},  {99, 100, 75}, {100, 100, 76},
                 {150, 100, 76}, {75, 76, 75}, {0xFFFFFFFF, 0xFFFFFFFF, 76}, {0xFFFFFFFE, 0xFFFFFFFF, 75}};
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadPercent(c.progress, c.maximum), c.percent) << c.progress << "/" << c.maximum;
    }
}

TEST(DownloadCallback, AnswersOnlyForItsTwoInterfacesAndCountsNothing)
{
    // A null window pointer is enough here, because no progress is reported.
    DownloadProgress callback(nullptr);
    // object is preset to a non-null value, so the test sees that a refused query writes null.
    void* object = reinterpret_cast<void*>(1);
    // Both accepted queries return the same pointer: the object viewed as IBindStatusCallback.
    EXPECT_EQ(callback.QueryInterface(__uuidof(IUnknown), &object), S_OK);
    EXPECT_EQ(object, static_cast<IBindStatusCallback*>(&callback));
    object = nullptr;
    EXPECT_EQ(callback.QueryInterface(__uuidof(IBindStatusCallback), &object), S_OK);
    EXPECT_EQ(object, static_cast<IBindStatusCallback*>(&callback));
    const IID others[] = {__uuidof(IStream), __uuidof(IBinding), __uuidof(IAuthenticate), __uuidof(IHttpNegotiate)};
    for (const IID& other : others) {
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(callback.QueryInterface(other, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(callback.QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

    // The count goes to 2 and back to 1 each time and never reaches zero. This matters because the
    // callback lives on the stack.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(callback.AddRef(), 2u);
        EXPECT_EQ(callback.Release(), 1u);
    }
    // priority is preset, so the test sees that the unimplemented call leaves it untouched.
    LONG priority = 1234;
    EXPECT_EQ(callback.GetPriority(&priority), E_NOTIMPL);
    EXPECT_EQ(priority, 1234);
    // The remaining notifications accept null arguments and an error status, and all report S_OK.
    EXPECT_EQ(callback.OnStartBinding(0, nullptr), S_OK);
    EXPECT_EQ(callback.OnLowResource(0), S_OK);
    EXPECT_EQ(callback.OnStopBinding(E_FAIL, L"failed"), S_OK);
    EXPECT_EQ(callback.OnDataAvailable(0, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(callback.OnObjectAvailable(__uuidof(IUnknown), nullptr), S_OK);
}

// A binding that counts what the callback does with it.
struct CountingBinding final : IBinding {
    // references starts at 1 for the test's own hold. Release never deletes, because the binding
    // is a stack object, so the count alone shows what the callback holds.
    LONG references = 1;
    int aborts = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Abort() override
    {
        ++aborts;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPriority(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return E_NOTIMPL; }
};

TEST(DownloadCallback, HoldsTheBindingFromStartToStopForTheStallGuard)
{
    // The binding is declared outside the block, so its count can be read after the callback is
    // destroyed.
    CountingBinding binding;
    {
        DownloadProgress callback(nullptr);
        // Before any OnStartBinding there is nothing to abort.
        EXPECT_FALSE(callback.AbortBinding());
        // OnStartBinding takes a reference, and AbortBinding calls Abort without touching the
        // count. OnStopBinding drops the reference, so a later abort finds nothing.
        EXPECT_EQ(callback.OnStartBinding(0, &binding), S_OK);
        EXPECT_EQ(binding.references, 2);
        EXPECT_TRUE(callback.AbortBinding());
        EXPECT_EQ(binding.aborts, 1);
        EXPECT_EQ(binding.references, 2);
        EXPECT_EQ(callback.OnStopBinding(E_ABORT, nullptr), S_OK);
        EXPECT_EQ(binding.references, 1);
        EXPECT_FALSE(callback.AbortBinding());
        EXPECT_EQ(binding.aborts, 1);

        // A binding that never saw OnStopBinding is let go with the callback.
        EXPECT_EQ(callback.OnStartBinding(0, &binding), S_OK);
        EXPECT_EQ(binding.references, 2);
    }
    EXPECT_EQ(binding.references, 1);
}

TEST(DownloadCallback, BindInfoIsZeroedWithItsFullSize)
{
    DownloadProgress callback(nullptr);
    // Both outputs are filled with garbage first, so every byte left afterwards must have been
    // written by the callback.
    DWORD flags = 0xFFFFFFFF;
    BINDINFO info;
    std::memset(&info, 0xAB, sizeof info);
    info.cbSize = 12;  // the caller's size is not trusted
    ASSERT_EQ(callback.GetBindInfo(&flags, &info), S_OK);
    EXPECT_EQ(flags, 0u);
    // The callback sets the size to 128 whatever the caller passed. The memcmp over the whole
    // structure requires every other byte, padding included, to be zero.
    EXPECT_EQ(info.cbSize, 128u);
    BINDINFO zero = {};
    zero.cbSize = 128;
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    // A null pointer for either output gives E_POINTER.
    EXPECT_EQ(callback.GetBindInfo(nullptr, &info), E_POINTER);
    EXPECT_EQ(callback.GetBindInfo(&flags, nullptr), E_POINTER);
}

TEST(DownloadCallback, PostsPercentagesOnlyToALiveWindowAndOnlyWithATotal)
{
    test::ProgressRecorder recorder;
    // window() yields a pointer to the handle, and the assertion requires a real window for the
    // posts to arrive.
    ASSERT_TRUE(*recorder.window());
    DownloadProgress callback(recorder.window());
    const struct {
        ULONG progress, maximum;
    } reports[] = {{0, 1000}, {500, 1000}, {700, 0}, {1000, 1000}, {2000, 1000}};
    for (const auto& report : reports) {
        EXPECT_EQ(callback.OnProgress(report.progress, report.maximum, BINDSTATUS_DOWNLOADINGDATA, L"x"), S_OK);
    }
    // Posts arrive only when the recorder pumps its messages.
    recorder.Pump();
    const std::vector<test::ProgressPost> expected = {
        {0, DownloadingStatus}, {38, DownloadingStatus}, {76, DownloadingStatus}, {76, DownloadingStatus}};
    EXPECT_EQ(recorder.posts, expected) << test::ToUtf8(test::Describe(recorder.posts));

    // A pointer to a null handle, a null pointer and a handle whose window is gone must all be
    // ignored, while still returning S_OK.
    HWND none = nullptr;
    DownloadProgress withoutHandle(&none);
    DownloadProgress withoutWindow(nullptr);
    EXPECT_EQ(withoutHandle.OnProgress(5, 10, 0, nullptr), S_OK);
    EXPECT_EQ(withoutWindow.OnProgress(5, 10, 0, nullptr), S_OK);
    // The handle is copied before Destroy, so toDestroyed holds a handle to a window that no
    // longer exists.
    HWND destroyed = *recorder.window();
    DownloadProgress toDestroyed(&destroyed);
    recorder.Destroy();
    EXPECT_EQ(toDestroyed.OnProgress(5, 10, 0, nullptr), S_OK);
    recorder.Pump();
    // The count is unchanged after pumping, so none of these calls produced a post.
    EXPECT_EQ(recorder.posts.size(), expected.size());
}

TEST(ArchiveIntegrity, OnlyTheExpectedBytesPass)
{
    test::ScratchFolder scratch(test::CurrentTestName());
    const std::string archive = test::ReadFileBytes(test::ClientArchive());
    // The reference archive must itself have the expected size, or the cases below would prove
    // nothing.
    ASSERT_EQ(archive.size(), ExpectedArchiveSize);
    std::string swapped = archive;
    // Flipping the lowest bit of the middle byte keeps the size the same, so only a check of the
    // content can reject it.
    swapped[swapped.size() / 2] ^= 0x01;
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"the archive", archive, true},
        {"one byte more", archive + std::string(1, '\0'), false},
        {"one byte less", archive.substr(0, archive.size() - 1), false},
        {"one bit changed", swapped, false},
        {"empty", "", false},
    };
    const std::wstring path = scratch.path + L"\\client.zip";
    // The same path is rewritten for each case.
    for (const auto& c : cases) {
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes));
        EXPECT_EQ(IsExpectedArchive(path), c.accepted) << c.what;
    }
    // A missing file is rejected too.
    EXPECT_FALSE(IsExpectedArchive(scratch.path + L"\\missing.zip"));
}

}  // namespace

namespace {

constexpr wchar_t CdnStatus[] = L"Downloading Vorlen client from CDN...";
constexpr wchar_t CdnFailedStatus[] = L"CDN unavailable. Retrying with Vorlen server...";
constexpr wchar_t ServerStatus[] = L"Downloading Vorlen client from Vorlen server...";

// How many requests each location served since the last reset.
struct RequestCounts {
    int cdn = 0;
    int server = 0;
};
// Counts the lines of the server's request log that begin with "cdn " or "server ". Each bool adds
// 0 or 1.
RequestCounts CountRequests()
{
    RequestCounts counts;
    const std::string log = test::DownloadServerRequests();
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        counts.cdn += line.starts_with("cdn ");
        counts.server += line.starts_with("server ");
        start = end + 1;
    }
    return counts;
}

// The posts at 2 in order, and every download percentage within 0..76.
std::vector<std::wstring> StatusPostsAt2(const std::vector<test::ProgressPost>& posts)
{
    // Download percentage posts are range-checked and left out, so the result is the ordered list
    // of location messages.
    std::vector<std::wstring> statuses;
    for (const test::ProgressPost& post : posts) {
        if (post.status == DownloadingStatus) {
            EXPECT_LE(post.percent, 76u);
        } else {
            EXPECT_EQ(post.percent, 2u) << test::ToUtf8(post.status);
            statuses.push_back(post.status);
        }
    }
    return statuses;
}

bool HasDownloadPercentages(const std::vector<test::ProgressPost>& posts)
{
    return std::any_of(posts.begin(), posts.end(),
                       [](const test::ProgressPost& post) { return post.status == DownloadingStatus; });
}

class ServerDownload : public testing::Test {
protected:
    // Each test starts from a reset server and fails at once if the server does not answer.
    // TearDown resets again, so the modes one test sets do not carry over.
    void SetUp() override { ASSERT_TRUE(test::ResetDownloadServer()) << "the test download server does not answer"; }
    void TearDown() override { test::ResetDownloadServer(); }

    bool Download(bool silent = false)
    {
        // Each call builds a fresh job pointing at the recorder's window, so Download can be
        // called repeatedly in one test.
        InstallJob job;
        job.window = recorder.window();
        job.silent = silent;
        bool result = false;
        recorder.RunWhilePumping([&] { result = DownloadClientArchive(job, archivePath); });
        return result;
    }

    test::ScratchFolder scratch{test::CurrentTestName()};
    const std::wstring archivePath = scratch.path + L"\\client.zip";
    // The reference bytes that every download is compared against.
    const std::string archive = test::ReadFileBytes(test::ClientArchive());
    test::ProgressRecorder recorder;
};

TEST_F(ServerDownload, TheExpectedArchiveFromTheCdnNeedsNoFallback)
{
    // A stale file at the target must be replaced by the downloaded bytes.
    ASSERT_TRUE(test::WriteFileBytes(archivePath, "left by an earlier run"));
    EXPECT_TRUE(Download());
    EXPECT_EQ(test::ReadFileBytes(archivePath), archive);
    EXPECT_EQ(StatusPostsAt2(recorder.posts), std::vector<std::wstring>{CdnStatus});
    ASSERT_TRUE(HasDownloadPercentages(recorder.posts)) << test::ToUtf8(test::Describe(recorder.posts));
    EXPECT_EQ(recorder.posts.back(), (test::ProgressPost{76, DownloadingStatus}));
    EXPECT_EQ(CountRequests().server, 0);
}

TEST_F(ServerDownload, AnyFaultOfTheCdnFallsBackToTheServer)
{
    const std::vector<std::wstring> fallbackPlan = {CdnStatus, CdnFailedStatus, ServerStatus};
    // The CDN modes cover one byte too many, one too few, swapped bytes, not found, a refused
    // connection and a cut transfer. Each round resets the server and clears the posts, so the
    // server count of 1 is for that round alone.
    for (const wchar_t* mode : {L"plus1", L"minus1", L"swapped", L"notfound", L"refuse", L"cut"}) {
        SCOPED_TRACE(test::ToUtf8(mode));
        ASSERT_TRUE(test::ResetDownloadServer());
        ASSERT_TRUE(test::SetDownloadModes(mode, L"exact"));
        recorder.posts.clear();
        EXPECT_TRUE(Download());
        EXPECT_EQ(test::ReadFileBytes(archivePath), archive);
        EXPECT_EQ(StatusPostsAt2(recorder.posts), fallbackPlan) << test::ToUtf8(test::Describe(recorder.posts));
        EXPECT_EQ(CountRequests().server, 1);
    }
}

TEST_F(ServerDownload, WhenBothFailTheSecondFileStays)
{
    const struct {
        const wchar_t* cdn;
        const wchar_t* server;
        std::size_t leftBytes;
    } cases[] = {{L"plus1", L"swapped", archive.size()}, {L"swapped", L"minus1", archive.size() - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(test::ToUtf8(std::wstring(c.cdn) + L"/" + c.server));
        ASSERT_TRUE(test::SetDownloadModes(c.cdn, c.server));
        EXPECT_FALSE(Download());
        const std::string left = test::ReadFileBytes(archivePath);
        EXPECT_EQ(left.size(), c.leftBytes);
        EXPECT_NE(left, archive);
    }
    // Nothing at either location: the stale archive is still removed before the first attempt.
    ASSERT_TRUE(test::WriteFileBytes(archivePath, archive));
    ASSERT_TRUE(test::SetDownloadModes(L"refuse", L"refuse"));
    EXPECT_FALSE(Download());
    // Neither location wrote anything, so the file no longer holds the archive.
    EXPECT_NE(test::ReadFileBytes(archivePath), archive);
}

TEST_F(ServerDownload, WithoutATotalSizeNoPercentagesArePosted)
{
    ASSERT_TRUE(test::SetDownloadModes(L"nolength", L""));
    EXPECT_TRUE(Download());
    EXPECT_EQ(test::ReadFileBytes(archivePath), archive);
    // Without a length, the only post is the CDN status at 2.
    EXPECT_EQ(recorder.posts, (std::vector<test::ProgressPost>{{2, CdnStatus}}))
        << test::ToUtf8(test::Describe(recorder.posts));
}

TEST_F(ServerDownload, ASilentJobPostsNoPercentages)
{
    // A slow transfer gives many chances to post, yet a silent job posts no percentages.
    ASSERT_TRUE(test::SetDownloadModes(L"trickle", L""));
    EXPECT_TRUE(Download(/*silent=*/true));
    EXPECT_FALSE(HasDownloadPercentages(recorder.posts)) << test::ToUtf8(test::Describe(recorder.posts));
}

// The stall guard's cases each wait out the limit, so there are only these three.
double SecondsSince(ULONGLONG startTick) { return static_cast<double>(GetTickCount64() - startTick) / 1000.0; }
// The limit in seconds, for comparison with the measured time.
constexpr double StallSeconds = DownloadStallMilliseconds / 1000.0;

TEST_F(ServerDownload, AStalledCdnIsGivenUpAfterTheLimitAndTheServerServes)
{
    ASSERT_TRUE(test::SetDownloadModes(L"stall", L"exact"));
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(Download());
    const double elapsed = SecondsSince(start);
    // The download must wait out the limit on the stalled CDN, then succeed from the server within
    // 15 more seconds.
    EXPECT_GT(elapsed, StallSeconds);
    EXPECT_LT(elapsed, StallSeconds + 15);
    EXPECT_EQ(test::ReadFileBytes(archivePath), archive);
    EXPECT_EQ(StatusPostsAt2(recorder.posts), (std::vector<std::wstring>{CdnStatus, CdnFailedStatus, ServerStatus}))
        << test::ToUtf8(test::Describe(recorder.posts));
    EXPECT_EQ(recorder.posts.back(), (test::ProgressPost{76, DownloadingStatus}));
    EXPECT_EQ(CountRequests().server, 1);
}

TEST_F(ServerDownload, WhenNeitherLocationAnswersASilentJobFailsAfterTwiceTheLimit)
{
    ASSERT_TRUE(test::SetDownloadModes(L"noanswer", L"stall"));
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(Download(/*silent=*/true));
    const double elapsed = SecondsSince(start);
    // Each location is given up only after the full limit, so the failure takes more than twice
    // the limit.
    EXPECT_GT(elapsed, 2 * StallSeconds);
    EXPECT_LT(elapsed, 2 * StallSeconds + 20);
    // No complete archive is left behind.
    EXPECT_NE(test::ReadFileBytes(archivePath), archive);
    EXPECT_FALSE(HasDownloadPercentages(recorder.posts)) << test::ToUtf8(test::Describe(recorder.posts));
}

TEST_F(ServerDownload, ADownloadThatKeepsMovingIsNeverCut)
{
    // Forty seconds in all, never more than five without a byte.
    ASSERT_TRUE(test::SetDownloadModes(L"slow", L"refuse"));
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(Download(/*silent=*/true));
    // The transfer outlasts the limit in total but keeps moving, so it is not cut. With the server
    // refusing, the zero server count confirms the CDN served it.
    EXPECT_GT(SecondsSince(start), StallSeconds);
    EXPECT_EQ(test::ReadFileBytes(archivePath), archive);
    EXPECT_EQ(CountRequests().server, 0);
}

}  // namespace
