// The names beside a file under which this program puts a new copy before moving it over
// the file, and clearing what an interrupted run left there.
#pragma once

#include <string>

// A new text or copy is written under the target's name followed by this, then moved over it.
inline constexpr wchar_t PartialFileSuffix[] = L".vorlen-new";

// Frees a name that only this program uses, whatever an interrupted run left there: a file,
// also a read-only one, or an empty directory. True when the name is free afterwards.
bool ClearLeftover(const std::wstring& path);
