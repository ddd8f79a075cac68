// AppSettings.xml and version.json, byte for byte, and how their writes fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/Settings.h"
#include "installer/ClientFiles.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// The exact bytes expected, CR LF line ends included and no byte-order mark.
const std::string SettingsBytes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Settings>\r\n"
    "\t<ContentFolder>content</ContentFolder>\r\n"
    "\t<BaseUrl>http://api.vorlen.example</BaseUrl>\r\n"
    "</Settings>\r\n";
const std::string VersionBytes = "{\"version\":\"vorlen-production-20260818.6\",\"server\":\"vorlen.example\"}\r\n";

class ClientFiles : public testing::Test {
protected:
    test::ScratchFolder scratch{test::CurrentTestName()};
};

TEST_F(ClientFiles, SettingsFileIsReplacedWholeByTheFiveLines)
{
    const std::wstring settings = scratch.path + L"\\AppSettings.xml";
    // The 4000-byte file is far longer than the new content, so any leftover tail would show. The
    // write must replace the file whole.
    ASSERT_TRUE(test::WriteFileBytes(settings, std::string(4000, 'x')));  // one the archive brought
    ASSERT_TRUE(WriteClientSettings(scratch.path));
    const std::string written = test::ReadFileBytes(settings);
    EXPECT_EQ(written, SettingsBytes);
    // The fixed text is 128 bytes, so only the length of BaseUrl changes the size.
    EXPECT_EQ(written.size(), 128 + std::wstring_view(BaseUrl).size());
}

TEST_F(ClientFiles, VersionFileIsOneJsonLine)
{
    ASSERT_TRUE(WriteVersionFile(scratch.path));
    const std::string written = test::ReadFileBytes(scratch.path + L"\\version.json");
    EXPECT_EQ(written, VersionBytes);
    // 28 fixed bytes plus the lengths of the tag and the domain.
    EXPECT_EQ(written.size(), 28 + std::wstring_view(VersionTag).size() + std::wstring_view(GameDomain).size());
}

TEST_F(ClientFiles, WritesThatCannotReplaceTheFileFail)
{
    const std::wstring settings = scratch.path + L"\\AppSettings.xml";
    ASSERT_TRUE(test::WriteFileBytes(settings, "old"));
    ASSERT_TRUE(SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_READONLY));
    // A read-only target fails and keeps its old content. A folder with the version file's name
    // fails too, as does a client folder that does not exist.
    EXPECT_FALSE(WriteClientSettings(scratch.path));
    EXPECT_EQ(test::ReadFileBytes(settings), "old");

    ASSERT_TRUE(CreateDirectoryW((scratch.path + L"\\version.json").c_str(), nullptr));
    EXPECT_FALSE(WriteVersionFile(scratch.path));

    EXPECT_FALSE(WriteClientSettings(scratch.path + L"\\no-such-client"));
}

}  // namespace
