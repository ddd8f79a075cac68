// Making the installed program the handler of "plyclient:" links for the current user.
#pragma once

#include <string>

// Copies the running program to installDirectory\VorlenPlayer.exe and registers the
// scheme under HKEY_CURRENT_USER\Software\Classes\plyclient.
bool RegisterPlayLinkHandler(const std::wstring& installDirectory);
