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

// 76 * progress / maximum, truncated and limited to 0..76. maximum must not be 0.
unsigned DownloadPercent(std::uint64_t progress, std::uint64_t maximum);

// The download callback: turns progress reports into posts to the progress window. It
// lives on the pipeline's stack for one download step and counts no references.
class DownloadProgress final : public IBindStatusCallback {
public:
    explicit DownloadProgress(HWND* window) : window(window) {}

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

private:
    HWND* window;  // the job's window pointer; null when the job has none
};

// True when the file has exactly ExpectedArchiveSize bytes and their SHA-256 is
// ExpectedArchiveSha256. The file is read once.
bool IsExpectedArchive(const std::wstring& path);

// Fetches the archive to archivePath, from CdnDownloadUrl and, failing that, from
// ServerDownloadUrl. False when neither gave the expected archive; what the second
// attempt left then stays at archivePath.
bool DownloadClientArchive(const InstallJob& job, const std::wstring& archivePath);
