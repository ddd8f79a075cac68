// Two installations at once: the one that comes second touches nothing and ends unfinished.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/Handles.h"
#include "installer/InstallLock.h"
#include "installer/InstallPipeline.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/ProgressRecorder.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

// The lock as another installer holds it. A thread of its own takes it: a mutex lets the
// thread that owns it in again, so the test thread could not stand for another installer.
class OtherInstaller {
public:
    // abandon: the thread ends without releasing the lock, as a killed installer does.
    explicit OtherInstaller(bool abandon) : abandon_(abandon)
    {
        thread_.reset(CreateThread(nullptr, 0, Hold, this, 0, nullptr));
        WaitForSingleObject(taken_.get(), 10000);
        if (abandon_) {
            WaitForSingleObject(thread_.get(), 10000);
        }
    }
    ~OtherInstaller()
    {
        SetEvent(release_.get());
        WaitForSingleObject(thread_.get(), 10000);
    }
    OtherInstaller(const OtherInstaller&) = delete;
    OtherInstaller& operator=(const OtherInstaller&) = delete;
    bool holds = false;

private:
    static DWORD WINAPI Hold(void* parameter)
    {
        auto& other = *static_cast<OtherInstaller*>(parameter);
        const HANDLE mutex = CreateMutexW(nullptr, TRUE, InstallLockName);
        other.holds = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
        SetEvent(other.taken_.get());
        if (other.abandon_) {
            return 0;  // owned, never released, handle left to the process
        }
        WaitForSingleObject(other.release_.get(), INFINITE);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        return 0;
    }
    bool abandon_;
    UniqueHandle taken_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle release_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle thread_;
};

TEST(InstallLock, ASecondInstallationTouchesNothingAndEndsUnfinished)
{
    test::CleanInstallDirectory install;
    ASSERT_TRUE(test::ResetDownloadServer());
    OtherInstaller other(false);
    ASSERT_TRUE(other.holds);

    test::ProgressRecorder recorder;
    InstallJob job;
    job.window = recorder.window();
    bool result = true;
    recorder.RunWhilePumping([&] { result = InstallClient(job); });
    EXPECT_FALSE(result);
    EXPECT_EQ(job.error, L"") << "the front end says the installation did not finish";
    EXPECT_EQ(recorder.posts, (std::vector<test::ProgressPost>{{1, L"Preparing installation..."}}));
    EXPECT_FALSE(test::FileExists(install.path));
    EXPECT_EQ(test::DownloadServerRequests(), "");
}

TEST(InstallLock, ALockThatAKilledInstallerLeftIsTakenOver)
{
    OtherInstaller killed(true);
    ASSERT_TRUE(killed.holds);
    EXPECT_TRUE(TryAcquireInstallLock());
    // Released again: the next installation gets it too.
    EXPECT_TRUE(TryAcquireInstallLock());
}

}  // namespace
