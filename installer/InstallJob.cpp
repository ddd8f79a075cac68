// The progress post of the pipeline and its steps.
#include "installer/InstallJob.h"

#include "installer/InstallMessages.h"

void PostInstallProgress(const InstallJob& job, unsigned percent, const wchar_t* status)
{
    if (job.window && *job.window && IsWindow(*job.window)) {
        PostMessageW(*job.window, WM_INSTALL_PROGRESS, percent, reinterpret_cast<LPARAM>(status));
    }
}
