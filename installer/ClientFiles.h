// The two small files an installation writes: the client's settings and the version marker.
#pragma once

#include <string>

// AppSettings.xml: five CR LF lines naming the content folder and the base URL.
std::wstring ClientSettingsText();
// version.json: one CR LF line with the version tag and the game's domain.
std::wstring VersionFileText();

bool WriteClientSettings(const std::wstring& clientFolder);
// Best effort: the pipeline ignores the result.
bool WriteVersionFile(const std::wstring& installDirectory);
