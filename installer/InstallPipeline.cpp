// The install pipeline: the order of the steps, the progress between them and the one
// message a failed run leaves for the user.
#include "installer/InstallPipeline.h"

#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "installer/ArchiveUnpack.h"
#include "installer/ClientDownload.h"
#include "installer/ClientFiles.h"
#include "installer/FileInUse.h"
#include "installer/HostsFile.h"
#include "installer/InstallLock.h"
#include "installer/InstallMessages.h"
#include "installer/PlayLinkRegistration.h"

namespace {

constexpr wchar_t DownloadCompleteStatus[] = L"Download complete. Installing files...";
constexpr wchar_t ConfiguringStatus[] = L"Configuring Vorlen client...";
constexpr wchar_t RegisteringStatus[] = L"Registering Play protocol...";
constexpr wchar_t ReadyStatus[] = L"Vorlen is ready to play.";

constexpr unsigned PreparingPercent = 1;
constexpr unsigned ConfiguringPercent = 94;
constexpr unsigned RegisteringPercent = 97;
constexpr unsigned ReadyPercent = 100;

constexpr wchar_t DirectoryFailed[] = L"Cannot create the Vorlen install directory.";
constexpr wchar_t DownloadFailed[] = L"Could not download a complete Vorlen client from the CDN or Vorlen server.";
constexpr wchar_t UnpackFailed[] = L"Could not unpack client.zip. Windows PowerShell 5 or newer is required.";
// The settings step and the hosts step share this message.
constexpr wchar_t ConfigureFailed[] = L"Could not configure the Vorlen client hosts file.";
constexpr wchar_t RegisterFailed[] = L"Could not register the Vorlen Play protocol.";
constexpr wchar_t ClientRunning[] =
    L"Could not update the Vorlen client while it is running. Close Vorlen and run the installer again.";

bool Fail(InstallJob& job, const wchar_t* message)
{
    job.error = message;
    return false;
}

}  // namespace

bool InstallClient(InstallJob& job)
{
    const std::wstring installDirectory = GetInstallDirectory();
    const std::wstring clientFolder = installDirectory + ClientFolderPiece;
    const std::wstring archivePath = installDirectory + ArchivePiece;
    const std::wstring clientExecutable = installDirectory + ClientExecutablePiece;

    PostInstallProgress(job, PreparingPercent, PreparingStatus);
    // While another installation runs, this one touches nothing and ends unfinished, with
    // no message of its own: the front end then says "did not finish".
    const UniqueHeldMutex lock = TryAcquireInstallLock();
    if (!lock) {
        return false;
    }
    // Windows neither deletes nor overwrites a running program: the unpack would remove the
    // rest of the client around it and then fail. Asked before anything is fetched, and again
    // after the download, which the player may have spent starting Vorlen.
    if (IsFileInUse(clientExecutable)) {
        return Fail(job, ClientRunning);
    }
    if (!CreateDirectoryTree(installDirectory)) {
        return Fail(job, DirectoryFailed);
    }
    if (!DownloadClientArchive(job, archivePath)) {
        return Fail(job, DownloadFailed);
    }
    PostInstallProgress(job, DownloadEndPercent, DownloadCompleteStatus);
    if (IsFileInUse(clientExecutable)) {
        DeleteFileW(archivePath.c_str());  // the next run downloads afresh anyway
        return Fail(job, ClientRunning);
    }
    if (!UnpackClientArchive(job, clientFolder, archivePath)) {
        return Fail(job, UnpackFailed);
    }
    PostInstallProgress(job, ConfiguringPercent, ConfiguringStatus);
    if (!WriteClientSettings(clientFolder)) {
        return Fail(job, ConfigureFailed);
    }
    if (!RewriteHostsFile()) {
        return Fail(job, ConfigureFailed);
    }
    PostInstallProgress(job, RegisteringPercent, RegisteringStatus);
    if (!RegisterPlayLinkHandler(installDirectory)) {
        return Fail(job, RegisterFailed);
    }
    WriteVersionFile(installDirectory);  // best effort: a missing marker harms nothing
    PostInstallProgress(job, ReadyPercent, ReadyStatus);
    return true;
}
