// Writing a text file as UTF-8 without a byte-order mark, replacing the old file whole.
#pragma once

#include <string>

// True only when every byte reached the file. The text goes to a temporary file beside
// the target first and replaces the target only once complete, so a failed write leaves
// the old file byte for byte as it was (and no temporary file). The directory must exist;
// a read-only target is not replaced.
bool WriteUtf8File(const std::wstring& path, const std::wstring& text);
