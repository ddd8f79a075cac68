// The client settings file and the version marker, written whole on every installation.
#include "installer/ClientFiles.h"

#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "common/Utf8File.h"

namespace {

// The values inserted below hold only characters that need no XML or JSON escaping
// (the build checks them), so they go in verbatim.
constexpr wchar_t SettingsHead[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    L"<Settings>\r\n"
    L"\t<ContentFolder>content</ContentFolder>\r\n"
    L"\t<BaseUrl>";
constexpr wchar_t SettingsTail[] =
    L"</BaseUrl>\r\n"
    L"</Settings>\r\n";

constexpr wchar_t VersionHead[] = L"{\"version\":\"";
constexpr wchar_t VersionMiddle[] = L"\",\"server\":\"";
constexpr wchar_t VersionTail[] = L"\"}\r\n";

}  // namespace

std::wstring ClientSettingsText()
{
    return std::wstring(SettingsHead) + BaseUrl + SettingsTail;
}

std::wstring VersionFileText()
{
    return std::wstring(VersionHead) + VersionTag + VersionMiddle + GameDomain + VersionTail;
}

bool WriteClientSettings(const std::wstring& clientFolder)
{
    return WriteUtf8File(clientFolder + ClientSettingsPiece, ClientSettingsText());
}

bool WriteVersionFile(const std::wstring& installDirectory)
{
    return WriteUtf8File(installDirectory + VersionFilePiece, VersionFileText());
}
