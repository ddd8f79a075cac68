// Whether another program holds a file so that it can be neither overwritten nor deleted.
#pragma once

#include <string>

// True for a running program's own file, which Windows neither overwrites nor deletes, and
// for a file another process keeps open without letting others write or delete it. A
// missing file, or one that nobody holds that way, is not in use.
bool IsFileInUse(const std::wstring& path);
