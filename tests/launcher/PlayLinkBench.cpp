/*
 * Gives the launcher and registration tests their paths, a sample client installation and the
 * arguments the client must receive, and keeps the prefix's own installation and plyclient key out
 * of the way. A global gtest environment moves an existing install directory aside and copies the
 * scheme key aside before any test runs, then clears both; after all tests it clears again and
 * puts them back. CleanInstallTest clears the install directory and scheme key around each single
 * test, so helpers such as InstallSampleClient work in an emptied directory.
 */
#include "tests/launcher/PlayLinkBench.h"

#include "common/InstallLayout.h"
#include "common/Settings.h"

namespace bench {

namespace {

// The install directory is renamed to its own path plus this suffix, so the set-aside copy stays
// beside it in the same parent directory.
constexpr wchar_t AsideSuffix[] = L".launcher-tests-aside";
// The scheme key is copied here rather than moved, which is why ClearInstallAndScheme must delete
// the original afterwards.
constexpr wchar_t AsideKey[] = L"Software\\VorlenLauncherTestsAside";

void ClearInstallAndScheme()
{
    test::DeleteTree(InstallDirectory());
    test::DeleteRegistryTree(HKEY_CURRENT_USER, SchemeKey);
}

// Opens the source for reading, creates or opens the target, then copies the source's values and
// subkeys into it. The && chain stops at the first step that fails and returns false.
bool CopyRegistryTree(const wchar_t* from, const wchar_t* to)
{
    UniqueKey source, target;
    return RegOpenKeyExW(HKEY_CURRENT_USER, from, 0, KEY_READ, source.put()) == ERROR_SUCCESS &&
           RegCreateKeyExW(HKEY_CURRENT_USER, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, target.put(), nullptr) ==
               ERROR_SUCCESS &&
           RegCopyTreeW(source.get(), nullptr, target.get()) == ERROR_SUCCESS;
}

// The prefix is shared with other test programs: whatever installation or scheme key
// they left stays out of the way during these tests and comes back afterwards.
class SetAsideEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const std::wstring directory = InstallDirectory();
        if (test::FileExists(directory)) {
            // ASSERT returns from SetUp, so when the rename fails ClearInstallAndScheme is never
            // reached and the existing installation is not deleted.
            ASSERT_TRUE(MoveFileW(directory.c_str(), (directory + AsideSuffix).c_str()));
        }
        if (test::RegistryKeyExists(HKEY_CURRENT_USER, SchemeKey)) {
            ASSERT_TRUE(CopyRegistryTree(SchemeKey, AsideKey));
        }
        ClearInstallAndScheme();
    }

    // Restore steps are not asserted; their results are ignored.
    void TearDown() override
    {
        ClearInstallAndScheme();
        const std::wstring directory = InstallDirectory();
        if (test::FileExists(directory + AsideSuffix)) {
            MoveFileW((directory + AsideSuffix).c_str(), directory.c_str());
        }
        if (test::RegistryKeyExists(HKEY_CURRENT_USER, AsideKey)) {
            CopyRegistryTree(AsideKey, SchemeKey);
            test::DeleteRegistryTree(HKEY_CURRENT_USER, AsideKey);
        }
    }
};

// The variable only exists so that the environment is registered during static initialization;
// gtest owns the environment object from then on.
const testing::Environment* const setAside = testing::AddGlobalTestEnvironment(new SetAsideEnvironment);

}  // namespace

std::wstring InstallDirectory() { return GetInstallDirectory(); }
// Both the client and the launch record lie below InstallDirectory, so clearing that directory
// removes them too.
std::wstring ClientPath() { return InstallDirectory() + ClientExecutablePiece; }
std::wstring LaunchRecordPath() { return InstallDirectory() + ClientFolderPiece + L"\\launch-record.txt"; }
std::wstring BuiltProgram(const wchar_t* relativePath) { return test::BinaryDirectory() + L"\\" + relativePath; }

// The directory results are ignored because either directory may already exist. Only the copy's
// result is returned, and FALSE lets it overwrite an earlier client.
bool InstallSampleClient()
{
    const std::wstring client = BuiltProgram(L"tests\\standins\\SampleClient.exe");
    CreateDirectoryW(InstallDirectory().c_str(), nullptr);
    CreateDirectoryW((InstallDirectory() + ClientFolderPiece).c_str(), nullptr);
    return CopyFileW(client.c_str(), ClientPath().c_str(), FALSE);
}

void ForgetLaunchRecord() { DeleteFileW(LaunchRecordPath().c_str()); }

test::LaunchRecord WaitForLaunchRecord()
{
    // The wait's result is not checked; callers judge the outcome from the returned record.
    test::WaitUntil([] { return test::FileExists(LaunchRecordPath()); }, 15000);
    return test::ReadLaunchRecord(LaunchRecordPath());
}

// For place "1818" and ticket "Ab12", the -j value is BaseUrl followed by
// "/game/PlaceLauncher.ashx?placeid=1818&ticket=Ab12". The ticket therefore appears twice, and
// both values go in unescaped.
std::vector<std::wstring> ExpectedClientArguments(const std::wstring& place, const std::wstring& ticket)
{
    const std::wstring base = BaseUrl;
    return {ClientPath(),
            L"-a",
            base + L"/Login/Negotiate.ashx",
            L"-j",
            base + L"/game/PlaceLauncher.ashx?placeid=" + place + L"&ticket=" + ticket,
            L"-t",
            ticket};
}

// Clearing on both sides means a test that stops half-way still leaves nothing for the next one.
void CleanInstallTest::SetUp() { ClearInstallAndScheme(); }
void CleanInstallTest::TearDown() { ClearInstallAndScheme(); }

}  // namespace bench
