// The test download server as the installer meets it: URLDownloadToFileW over HTTPS from
// the test deployment's two locations, through the test CA, in each mode the tests use.
#include <windows.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Settings.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring TargetFile()
{
    return test::OutputDirectory() + L"\\download-server-test.zip";
}

std::string TestArchive()
{
    return test::ReadFileBytes(test::BinaryDirectory() + L"\\tests\\client.zip");
}

struct Download {
    HRESULT result = E_FAIL;
    std::string bytes;
};

Download Fetch(const wchar_t* url)
{
    // The target is deleted first, so a failed download cannot leave a file from an earlier fetch
    // to be read.
    DeleteFileW(TargetFile().c_str());
    Download download;
    // The result and the file contents are kept separately, because a transfer can succeed while
    // the file holds an error body.
    download.result = URLDownloadToFileW(nullptr, url, TargetFile().c_str(), 0, nullptr);
    download.bytes = test::ReadFileBytes(TargetFile());
    return download;
}

class DownloadServer : public ::testing::Test {
protected:
    // Each test starts from a reset server, so modes and logged requests do not carry over from
    // one test to the next.
    void SetUp() override { ASSERT_TRUE(test::ResetDownloadServer()); }
    void TearDown() override { test::ResetDownloadServer(); }
};

TEST_F(DownloadServer, ServesTheExactArchiveAtBothLocationsAndLogsEachRequest)
{
    const std::string archive = TestArchive();
    // If the archive does not match the size in the settings, the comparisons below would test the
    // wrong file.
    ASSERT_EQ(archive.size(), ExpectedArchiveSize);
    // The first mode is for the CDN location and the second for the server location; an empty mode
    // leaves a location exact, as the mode test relies on.
    ASSERT_TRUE(test::SetDownloadModes(L"exact", L""));

    for (const wchar_t* url : {CdnDownloadUrl, ServerDownloadUrl}) {
        const Download download = Fetch(url);
        EXPECT_EQ(download.result, S_OK) << test::ToUtf8(url);
        EXPECT_TRUE(download.bytes == archive) << test::ToUtf8(url) << ": " << download.bytes.size() << " bytes";
    }
    // A second download of the same URL reaches the server again: nothing is served from a cache.
    Fetch(CdnDownloadUrl);

    const std::string size = std::to_string(archive.size());
    const std::string cdnPath = test::ToUtf8(std::wstring(CdnDownloadUrl).substr(std::wstring(CdnDownloadUrl).find(L'/', 8)));
    const std::string serverPath =
        test::ToUtf8(std::wstring(ServerDownloadUrl).substr(std::wstring(ServerDownloadUrl).find(L'/', 8)));
    // The server logs one line per request, in order: location, method, path, mode and bytes sent.
    EXPECT_EQ(test::DownloadServerRequests(), "cdn GET " + cdnPath + " exact " + size + "\n" +
                                                  "server GET " + serverPath + " exact " + size + "\n" +
                                                  "cdn GET " + cdnPath + " exact " + size + "\n");
}

TEST_F(DownloadServer, EachModeShapesWhatTheDownloadGets)
{
    const std::string archive = TestArchive();
    enum class Expect { Archive, OneMore, OneLess, OtherSameSize, ShortBody, Fails, Bytes1000 };
    const struct {
        const wchar_t* mode;
        Expect expect;
    } cases[] = {
        {L"plus1", Expect::OneMore},        {L"minus1", Expect::OneLess},
        {L"swapped", Expect::OtherSameSize}, {L"notfound", Expect::ShortBody},
        {L"refuse", Expect::Fails},          {L"nolength", Expect::Archive},
        {L"trickle", Expect::Archive},       {L"size:1000", Expect::Bytes1000},
        {L"exact", Expect::Archive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::ToUtf8(c.mode));
        // The mode goes to the second location; the first stays exact and must not be affected.
        ASSERT_TRUE(test::SetDownloadModes(L"", c.mode));
        const Download download = Fetch(ServerDownloadUrl);
        if (c.expect == Expect::Fails) {
            EXPECT_TRUE(FAILED(download.result)) << std::hex << download.result;
            continue;
        }
        // A 404 counts as a successful transfer: only the file tells it apart.
        EXPECT_EQ(download.result, S_OK) << std::hex << download.result;
        switch (c.expect) {
        case Expect::Archive: EXPECT_TRUE(download.bytes == archive); break;
        // plus1 appends one zero byte, and minus1 drops the last byte.
        case Expect::OneMore: EXPECT_TRUE(download.bytes == archive + '\0'); break;
        case Expect::OneLess: EXPECT_TRUE(download.bytes == archive.substr(0, archive.size() - 1)); break;
        case Expect::OtherSameSize:
            EXPECT_EQ(download.bytes.size(), archive.size());
            EXPECT_NE(download.bytes, archive);
            break;
        // A not-found answer is a short error body of under 100 bytes rather than the archive.
        case Expect::ShortBody: EXPECT_LT(download.bytes.size(), 100u); break;
        case Expect::Bytes1000: EXPECT_EQ(download.bytes.size(), 1000u); break;
        case Expect::Fails: break;
        }
    }
    // After every mode has run on the second location, the first still serves the archive
    // unchanged.
    EXPECT_TRUE(Fetch(CdnDownloadUrl).bytes == archive);
}

TEST_F(DownloadServer, ALocationServesOnlyItsOwnPath)
{
    std::wstring otherPath = CdnDownloadUrl;
    otherPath += L".other";
    // An unknown path on a served host gets a short body with S_OK, just as notfound does.
    const Download download = Fetch(otherPath.c_str());
    EXPECT_EQ(download.result, S_OK);
    EXPECT_LT(download.bytes.size(), 100u);
}

TEST_F(DownloadServer, RejectsAnUnknownMode)
{
    // An unknown mode is refused and leaves the modes as they were, so the archive is still served
    // exactly.
    EXPECT_FALSE(test::SetDownloadModes(L"sometimes", L""));
    EXPECT_TRUE(Fetch(CdnDownloadUrl).bytes == TestArchive());
}

}  // namespace
