#include "installer/Elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "common/Handles.h"

bool IsAdministrator()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    UniqueSid administrators;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                 0, 0, administrators.put())) {
        // Only the flag counts; the call's own result says nothing more.
        CheckTokenMembership(nullptr, administrators.get(), &member);
    }
    return member == TRUE;
}

bool StartWithShellVerb(const wchar_t* verb, const std::wstring& program, const wchar_t* parameters)
{
    // ShellExecuteW's result is a number dressed as a handle; above 32 means started.
    const HINSTANCE result = ShellExecuteW(nullptr, verb, program.c_str(), parameters, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
