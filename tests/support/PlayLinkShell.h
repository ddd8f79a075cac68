// Opening a Play link as Windows' shell does: Wine's shell does not read
// HKCU\Software\Classes, so the tests play it: read the registered open command, put the
// link in for %1 and start the result.
#pragma once

#include <string>

#include "tests/support/TestSupport.h"

namespace test {

// The default value of HKCU\Software\Classes\plyclient\shell\open\command; empty if none.
std::wstring RegisteredOpenCommand();

// Starts the registered command for the link; empty handles when none is registered.
StartedProcess OpenPlayLink(const std::wstring& link);

}  // namespace test
