// The shipped deployment's settings: forms the rest of the program relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/Settings.h"

namespace {

TEST(BuildSettings, DerivedSettingsFollowTheDomain)
{
    EXPECT_STREQ(ProductName, L"Vorlen");
    EXPECT_EQ(std::wstring(WebHost), std::wstring(L"www.") + GameDomain);
    EXPECT_EQ(std::wstring(ApiHost), std::wstring(L"api.") + GameDomain);
    EXPECT_EQ(std::wstring(BaseUrl), std::wstring(L"http://") + ApiHost);
    EXPECT_EQ(std::wstring(ServerDownloadUrl), std::wstring(L"https://") + WebHost + L"/download/client.zip");
    EXPECT_STREQ(HostsMarker, L"# Vorlen client");
    EXPECT_EQ(ExpectedArchiveSize, 73954000u);
    EXPECT_EQ(std::wstring(StaleHostFragment).size(), 10u);
    EXPECT_NE(std::wstring(VersionTag).find(L"vorlen"), std::wstring::npos);
}

TEST(BuildSettings, ShippedDeploymentPointsAtNoRealServer)
{
    // The shipped values name a reserved example domain and a documentation address, so tests and
    // demonstrations reach no real server.
    EXPECT_STREQ(GameDomain, L"vorlen.example");
    EXPECT_STREQ(GameServerAddress, L"203.0.113.10");
    EXPECT_EQ(std::wstring(CdnDownloadUrl).rfind(L"https://cdn.vorlen.example/user_upload_by_module/session_file/", 0), 0u);
}

TEST(BuildSettings, TenDistinctRedirectedHostsBelowTheDomainApiFirst)
{
    // Ten unique lower-case names, each ending in the domain and none containing the stale
    // fragment; the API host comes first and "auth" under the domain comes last.
    const std::wstring suffix = std::wstring(L".") + GameDomain;
    ASSERT_EQ(RedirectedHostNames.size(), 10u);
    EXPECT_EQ(RedirectedHostNames.front(), ApiHost);
    EXPECT_EQ(std::set<std::wstring>(RedirectedHostNames.begin(), RedirectedHostNames.end()).size(), 10u);
    for (const std::wstring& host : RedirectedHostNames) {
        EXPECT_TRUE(host.ends_with(suffix)) << host.c_str();
        EXPECT_EQ(host.find(StaleHostFragment), std::wstring::npos) << host.c_str();
        for (wchar_t c : host) {
            EXPECT_FALSE(c >= L'A' && c <= L'Z') << host.c_str();
        }
    }
    EXPECT_EQ(RedirectedHostNames[9], std::wstring(L"auth") + suffix);
}

}  // namespace
