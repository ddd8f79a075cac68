// What the pipeline's tests share: scratch folders, the test client archive, and guards
// that put the prefix's hosts file and install directory back as they found them.
#pragma once

#include <string>

namespace test {

// C:\vorlen-tests\pipeline\<name>, emptied when made and removed when done.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring path;
};

// A scratch folder named after the running test.
std::wstring CurrentTestName();

// build\tests\client.zip: the archive whose size and hash the test deployment expects.
std::wstring ClientArchive();

// Saves the hosts file's bytes and attributes (or its absence) and restores them.
class HostsFileGuard {
public:
    HostsFileGuard();
    ~HostsFileGuard();
    HostsFileGuard(const HostsFileGuard&) = delete;
    HostsFileGuard& operator=(const HostsFileGuard&) = delete;

private:
    bool existed = false;
    unsigned long attributes = 0;
    std::string bytes;
};

// Removes GetInstallDirectory() before and after: other tests share the prefix.
class CleanInstallDirectory {
public:
    CleanInstallDirectory();
    ~CleanInstallDirectory();
    CleanInstallDirectory(const CleanInstallDirectory&) = delete;
    CleanInstallDirectory& operator=(const CleanInstallDirectory&) = delete;
    const std::wstring path;
};

}  // namespace test
