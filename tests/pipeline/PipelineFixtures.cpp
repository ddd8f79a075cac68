/*
 * Implements the pipeline tests' fixtures, each of which captures or clears machine state in its
 * constructor and undoes it in its destructor, so a test that stops part-way still leaves the
 * hosts file, install directory and scratch folders as the next test expects.
 */
#include "tests/pipeline/PipelineFixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "installer/HostsFile.h"
#include "tests/support/TestSupport.h"

namespace test {

ScratchFolder::ScratchFolder(const std::wstring& name) : path(L"C:\\vorlen-tests\\pipeline\\" + name)
{
    DeleteTree(path);
    CreateDirectoryTree(path);
}

ScratchFolder::~ScratchFolder() { DeleteTree(path); }

std::wstring CurrentTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return FromUtf8(std::string(info->test_suite_name()) + "." + info->name());
}

std::wstring ClientArchive() { return BinaryDirectory() + L"\\tests\\client.zip"; }

HostsFileGuard::HostsFileGuard()
{
    // INVALID_FILE_ATTRIBUTES means no hosts file was there, and the destructor then only deletes
    // what the test left.
    const DWORD found = GetFileAttributesW(HostsFilePath().c_str());
    existed = found != INVALID_FILE_ATTRIBUTES;
    attributes = found;
    bytes = ReadFileBytes(HostsFilePath());
}

HostsFileGuard::~HostsFileGuard()
{
    const std::wstring path = HostsFilePath();
    // The read-only flag is cleared first, so a case that marked the file read-only still lets it
    // be removed and rewritten.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteTree(path);
    // What a write cut off half-way may leave beside it.
    DeleteTree(path + L".vorlen-new");
    DeleteTree(path + L".vorlen-old");
    if (existed) {
        WriteFileBytes(path, bytes);
        // Attributes go back after the bytes, since a file restored as read-only could not be
        // written.
        SetFileAttributesW(path.c_str(), attributes);
    }
}

CleanInstallDirectory::CleanInstallDirectory() : path(GetInstallDirectory()) { DeleteTree(path); }

CleanInstallDirectory::~CleanInstallDirectory() { DeleteTree(path); }

}  // namespace test
