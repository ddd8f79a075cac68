#include "installer/InstallerFrontEnd.h"

bool RunInstaller(bool)
{
    return false;
}
