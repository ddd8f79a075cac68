// The launcher: turns a Play link into the installed client's command line and starts it.
#pragma once

#include <string>

// The value of "name=" at its first occurrence anywhere in the link, up to the next "&";
// empty when absent. Nothing is decoded.
std::wstring GetQueryParameter(const std::wstring& link, const std::wstring& name);

// True when the client process was created.
bool LaunchPlayLink(const std::wstring& link);
