// The benchmark's bare spawner: the least a program can do to start the game client. It
// starts the command line it is given (all that follows its own name) with the same
// CreateProcessW call as the launcher, and ends. No C runtime, no start-up code: it imports
// kernel32 only, so the launcher is weighed against the process start alone.
#include <windows.h>
#include <intrin.h>

#include <iterator>

#include "common/Handles.h"

namespace {

wchar_t commandLine[32768];

// The tail after the program's own name, as the runtime's start-up code finds it: the name
// ends at the first blank or control character outside double quotes.
const wchar_t* CommandLineTail(const wchar_t* line)
{
    bool quoted = false;
    while (*line != L'\0' && (quoted || *line > L' ')) {
        quoted = *line == L'"' ? !quoted : quoted;
        ++line;
    }
    while (*line != L'\0' && *line <= L' ') {
        ++line;
    }
    return line;
}

}  // namespace

extern "C" void BareSpawnerEntry()
{
    const wchar_t* tail = CommandLineTail(GetCommandLineW());
    for (size_t i = 0; tail[i] != L'\0' && i + 1 < std::size(commandLine); ++i) {
        commandLine[i] = tail[i];
    }
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    __stosb(reinterpret_cast<unsigned char*>(&startup), 0, sizeof startup);
    __stosb(reinterpret_cast<unsigned char*>(&process), 0, sizeof process);
    startup.cb = sizeof startup;
    const BOOL started =
        CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    if (started) {
        UniqueHandle thread(process.hThread), client(process.hProcess);
    }
    ExitProcess(started ? 0 : 1);
}
