// One installation at a time on this machine. Two installers at once would empty, fill and
// delete from the same folders and files, and one of them could report success over what
// the other broke afterwards.
#pragma once

#include <windows.h>

#include "common/Handles.h"

// Machine-wide, like the hosts file. The pipeline runs elevated, which may create global
// objects.
inline constexpr wchar_t InstallLockName[] = L"Global\\VorlenInstallation";

inline void ReleaseAndCloseMutex(HANDLE mutex)
{
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
// A mutex this thread owns: released (on the thread that took it) and closed with its owner.
using UniqueHeldMutex = UniqueAny<HandleTraits<HANDLE, NullHandle, ReleaseAndCloseMutex>>;

// The lock, or an empty owner when another installation holds it or it cannot be made; the
// caller then installs nothing. It does not wait: a second installer ends at once instead
// of sitting behind the first. A lock that a killed installer left is taken over.
UniqueHeldMutex TryAcquireInstallLock();
