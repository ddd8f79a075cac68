// Creating a directory together with its missing parents.
#pragma once

#include <string>

// True when an entry of that path exists afterwards (a file of that name counts too).
// Both "\" and "/" separate levels. Levels created before a failure stay.
bool CreateDirectoryTree(const std::wstring& path);
