// The two things the installer asks of Windows security before it installs: whether it
// already runs as an administrator, and a start of a program through the shell with a
// verb (the elevation prompt). The tests link their own versions of these two in place of
// Elevation.cpp, since Wine always reports an administrator.
#pragma once

#include <string>

// True when the calling thread's token is a member of the local Administrators group.
bool IsAdministrator();

// Hands program and parameters to the shell with this verb, without owner window or
// working directory; true when the shell reports that it started the program.
bool StartWithShellVerb(const wchar_t* verb, const std::wstring& program, const wchar_t* parameters);
