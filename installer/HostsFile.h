// Pointing the game's service host names at the game server in the system hosts file.
#pragma once

#include <string>

// The new hosts text: the old lines, less the program's earlier block and stale entries,
// each ended by CR LF, then the marker line and one entry per redirected host name.
std::wstring RewriteHostsText(const std::wstring& oldText);

// Decodes the file's bytes: UTF-16 behind its byte-order mark (FF FE little-endian, FE FF
// big-endian, the mark dropped), else UTF-8 when they are valid UTF-8, else the ANSI code page.
std::wstring DecodeHostsBytes(const std::string& bytes);

// Reads and decodes a hosts file. A missing file reads as empty text; false when the
// file exists but cannot be read whole, or holds 2 GiB or more.
bool ReadHostsText(const std::wstring& path, std::wstring& text);

// The system directory + "\drivers\etc\hosts".
std::wstring HostsFilePath();

// Reads, rewrites and writes the hosts file, after putting back a hosts file that an
// interrupted write left under its backup name. False when an existing file cannot be read
// or is too large, or when the new text cannot be written; the file then stays as it was.
bool RewriteHostsFile();
