// The install pipeline: download, unpack, settings, hosts file, Play-link handler, version.
#pragma once

#include "installer/InstallJob.h"

// Runs every step in order; on failure leaves the step's message in job.error.
bool InstallClient(InstallJob& job);
