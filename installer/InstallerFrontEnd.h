// The installer mode: administrator rights, progress window or silent run, outcome.
#pragma once

// True when the elevated copy was started or the installation succeeded.
bool RunInstaller(bool silent);
