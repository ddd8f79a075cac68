// Writing a text file as UTF-8 without a byte-order mark, replacing the old file whole.
#pragma once

#include <string>

// True only when every byte reached the file. The text goes to a temporary file beside
// the target first and replaces the target only once complete: whatever fails, the target
// holds either its old bytes or the whole new text, and no temporary or backup file stays.
// The directory must exist; a read-only target is not replaced. Names that an interrupted
// earlier write left beside the target are cleared first.
bool WriteUtf8File(const std::wstring& path, const std::wstring& text);

// A write that was cut off in the middle of the replace can leave the old file under its
// backup name alone: this puts it back. True when there was nothing to put back or it is back.
// Whoever reads a file that WriteUtf8File replaces calls this first.
bool RestoreInterruptedWrite(const std::wstring& path);
