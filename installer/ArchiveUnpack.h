// Unpacking the client archive with Windows PowerShell into a freshly emptied client folder.
#pragma once

#include <cstdint>
#include <string>

#include "installer/InstallJob.h"

// The text as a PowerShell verbatim literal: in apostrophes, every single-quote
// character (apostrophe and the four typographic ones) doubled; nothing else escaped.
std::wstring QuotePowerShellLiteral(std::wstring text);

// "powershell.exe ... -Command "<remove; create; expand>"" with both paths as literals.
std::wstring UnpackCommandLine(const std::wstring& clientFolder, const std::wstring& archivePath);

// 76 with no file, 93 from 1,192 files on: 76 + 17 * fileCount / 1,192, rounded down.
int UnpackPercent(std::uint64_t fileCount);

// Entries below the directory at any depth that are not directories; 0 when it cannot be listed.
std::uint64_t CountFilesRecursive(const std::wstring& directory);

// The system directory + "\WindowsPowerShell\v1.0\powershell.exe".
std::wstring PowerShellPath();

// Runs the unpack command and waits for it, posting 76..93 every 180 ms in window mode.
// True when PowerShell exited with 0; the archive is then deleted.
bool UnpackClientArchive(const InstallJob& job, const std::wstring& clientFolder, const std::wstring& archivePath);
