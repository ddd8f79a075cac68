// Where an installation lives, and the program's own file. Both modes build their paths
// from these: the install directory followed by one of the pieces below.
#pragma once

#include <string>

inline constexpr wchar_t ClientFolderPiece[] = L"\\client";
inline constexpr wchar_t ArchivePiece[] = L"\\client.zip";
inline constexpr wchar_t ClientExecutablePiece[] = L"\\client\\Vorlen.exe";
inline constexpr wchar_t ClientSettingsPiece[] = L"\\AppSettings.xml";  // below the client folder
inline constexpr wchar_t HandlerPiece[] = L"\\VorlenPlayer.exe";
inline constexpr wchar_t VersionFilePiece[] = L"\\version.json";

// The current account's local application-data folder + "\Vorlen", or "C:\Vorlen" when
// the folder cannot be determined. Never ends with a separator; asks the system each time.
std::wstring GetInstallDirectory();

// Full path of the running executable; empty if the system cannot say.
std::wstring GetModulePath();
