#include "installer/InstallPipeline.h"

#include "installer/InstallMessages.h"

void PostInstallProgress(const InstallJob& job, unsigned percent, const wchar_t* status)
{
    if (job.window && *job.window && IsWindow(*job.window)) {
        PostMessageW(*job.window, WM_INSTALL_PROGRESS, percent, reinterpret_cast<LPARAM>(status));
    }
}

bool InstallClient(InstallJob&)
{
    return false;
}
