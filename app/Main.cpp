// Process entry of VorlenInstaller.exe (and of its handler copy VorlenPlayer.exe).
#include <windows.h>

#include "app/ModeDispatch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLineTail, int)
{
    // Every DLL but kernel32, shell32 and the C runtime is loaded by name at its first call.
    // The installer runs elevated, usually from the Downloads folder, where a planted DLL of
    // such a name would be found before the system's own: DLLs come from System32 only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return RunChosenMode(commandLineTail);
}
