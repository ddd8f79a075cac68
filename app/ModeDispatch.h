// Choosing the program's mode from its command-line tail alone.
#pragma once

#include <string>

enum class ProgramMode { Installer, Launcher };

struct ModeChoice {
    ProgramMode mode;
    bool silent;        // the installer's flag: "--silent" anywhere in the tail
    bool elevatedCopy;  // the tail is exactly "--elevated": the copy the shell elevated
    std::wstring link;  // the Play link, without one pair of enclosing quotes
};

// The tail as the start-up code hands it over (quotes kept); null counts as empty.
ModeChoice ChooseMode(const wchar_t* tail);

// Runs the chosen mode and turns its success flag into the process exit code.
int RunChosenMode(const wchar_t* tail);
