// Downloading the client archive: the CDN first, the game's server second, each attempt
// accepted only at the expected size and SHA-256.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <cstdint>
#include <string>

#include "installer/InstallJob.h"

// Download progress fills the bar up to here; the pipeline posts the same value once the
// archive is accepted.
inline constexpr unsigned DownloadEndPercent = 76;

// An attempt that hears nothing from its location for this long is aborted and counts as
// failed: a server that stalls mid-transfer or never answers must not hold the user for
// good. Counted from the attempt's start and again from each progress report.
inline constexpr DWORD DownloadStallMilliseconds = 30'000;

// 76 * progress / maximum, truncated and limited to 0..76. maximum must not be 0.
unsigned DownloadPercent(std::uint64_t progress, std::uint64_t maximum);

// The download callback: turns progress reports into posts to the progress window and
// keeps the clock and the binding that the stall guard needs. It lives on the pipeline's
// stack for one download step and counts no references of its own.
class DownloadProgress final : public IBindStatusCallback {
public:
    explicit DownloadProgress(HWND* window) : window(window) {}
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;
    ~DownloadProgress() { ReleaseBinding(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD reserved, IBinding* binding) override;
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override;
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG maximum, ULONG statusCode,
                                         LPCWSTR statusText) override;
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) override;
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                              STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID iid, IUnknown* object) override;

    // The stall guard's side, safe from any thread. The clock restarts at each attempt's
    // start and at each progress report.
    void RestartClock();
    ULONGLONG QuietMilliseconds();
    // Aborts the binding held since OnStartBinding; false when none is held.
    bool AbortBinding();
    // Drops the binding's reference if OnStopBinding did not.
    void ReleaseBinding();

private:
    HWND* window;  // the job's window pointer; null when the job has none
    // lock guards binding and lastProgress: the guard's thread reads them while the
    // downloading thread's callbacks write them.
    SRWLOCK lock = SRWLOCK_INIT;
    IBinding* binding = nullptr;  // one reference, from OnStartBinding to OnStopBinding
    ULONGLONG lastProgress = 0;   // GetTickCount64 at the last restart
};

// True when the file has exactly ExpectedArchiveSize bytes and their SHA-256 is
// ExpectedArchiveSha256. The file is read once.
bool IsExpectedArchive(const std::wstring& path);

// Fetches the archive to archivePath, from CdnDownloadUrl and, failing that, from
// ServerDownloadUrl. False when neither gave the expected archive; what the second
// attempt left then stays at archivePath.
bool DownloadClientArchive(const InstallJob& job, const std::wstring& archivePath);
