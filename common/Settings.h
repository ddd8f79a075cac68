// The values that bind the program to one game deployment. They are compiled in from
// BuildSettings.h; another deployment is another build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BuildSettings.h"

#define VORLEN_WEB_HOST L"www." VORLEN_GAME_DOMAIN
#define VORLEN_API_HOST L"api." VORLEN_GAME_DOMAIN

inline constexpr wchar_t ProductName[] = L"Vorlen";
inline constexpr wchar_t GameDomain[] = VORLEN_GAME_DOMAIN;
inline constexpr wchar_t WebHost[] = VORLEN_WEB_HOST;
inline constexpr wchar_t ApiHost[] = VORLEN_API_HOST;
inline constexpr wchar_t BaseUrl[] = L"http://" VORLEN_API_HOST;
inline constexpr wchar_t CdnDownloadUrl[] = VORLEN_CDN_DOWNLOAD_URL;
// "https://" + WebHost + "/download/client.zip", unless a test deployment names it whole.
inline constexpr wchar_t ServerDownloadUrl[] = VORLEN_SERVER_DOWNLOAD_URL;
inline constexpr std::uint64_t ExpectedArchiveSize = VORLEN_EXPECTED_ARCHIVE_SIZE;
// Lower-case hex digest of the one archive this build accepts.
inline constexpr char ExpectedArchiveSha256[] = VORLEN_EXPECTED_ARCHIVE_SHA256;
inline constexpr wchar_t GameServerAddress[] = VORLEN_GAME_SERVER_ADDRESS;
inline constexpr wchar_t StaleHostFragment[] = VORLEN_STALE_HOST_FRAGMENT;
inline constexpr wchar_t HostsMarker[] = L"# Vorlen client";
inline constexpr wchar_t VersionTag[] = VORLEN_VERSION_TAG;

// The game's ten service host names, in the order their hosts-file entries are written.
// Built once before wWinMain runs and read-only from then on.
extern const std::vector<std::wstring> RedirectedHostNames;
