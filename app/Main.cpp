// Process entry of VorlenInstaller.exe (and of its handler copy VorlenPlayer.exe).
#include <windows.h>

#include "app/ModeDispatch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLineTail, int)
{
    return RunChosenMode(commandLineTail);
}
