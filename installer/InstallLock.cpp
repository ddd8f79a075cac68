#include "installer/InstallLock.h"

UniqueHeldMutex TryAcquireInstallLock()
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, InstallLockName));
    if (!mutex) {
        return UniqueHeldMutex();
    }
    // WAIT_ABANDONED: its last owner ended without releasing it (killed), and this thread
    // owns it now. What that run left, the steps redo from the start.
    const DWORD wait = WaitForSingleObject(mutex.get(), 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        return UniqueHeldMutex();
    }
    return UniqueHeldMutex(mutex.release());
}
