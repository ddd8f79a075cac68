// The download step and its progress callback.
#include "installer/ClientDownload.h"

#include <bcrypt.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/Handles.h"
#include "common/Settings.h"
#include "installer/InstallMessages.h"

namespace {

constexpr wchar_t CdnStatus[] = L"Downloading Vorlen client from CDN...";
constexpr wchar_t CdnFailedStatus[] = L"CDN unavailable. Retrying with Vorlen server...";
constexpr wchar_t ServerStatus[] = L"Downloading Vorlen client from Vorlen server...";
constexpr wchar_t DownloadingStatus[] = L"Downloading Vorlen client...";
constexpr unsigned DownloadStartPercent = 2;

// Reference counts are constants: the object lives on the stack and is never freed.
constexpr ULONG ConstantAddRef = 2;
constexpr ULONG ConstantRelease = 1;

constexpr std::size_t Sha256Bytes = 32;
constexpr DWORD ReadChunkBytes = 1 << 16;

BCRYPT_ALG_HANDLE NullAlgorithm() { return nullptr; }
void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) { BCryptCloseAlgorithmProvider(algorithm, 0); }
BCRYPT_HASH_HANDLE NullHash() { return nullptr; }
void DestroyHash(BCRYPT_HASH_HANDLE hash) { BCryptDestroyHash(hash); }
using UniqueAlgorithm = UniqueAny<HandleTraits<BCRYPT_ALG_HANDLE, NullAlgorithm, CloseAlgorithm>>;
using UniqueHash = UniqueAny<HandleTraits<BCRYPT_HASH_HANDLE, NullHash, DestroyHash>>;

std::string LowerHex(const unsigned char* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0xF];
    }
    return hex;
}

// Hashes the file from its current position to its end, which must come after exactly
// expectedBytes bytes. Empty on any failure.
std::string Sha256Hex(HANDLE file, std::uint64_t expectedBytes)
{
    UniqueAlgorithm algorithm;
    UniqueHash hash;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) {
        return std::string();
    }
    std::string chunk(ReadChunkBytes, '\0');
    std::uint64_t total = 0;
    DWORD read = 0;
    while (ReadFile(file, chunk.data(), ReadChunkBytes, &read, nullptr) && read > 0) {
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(chunk.data()), read, 0))) {
            return std::string();
        }
        total += read;
    }
    unsigned char digest[Sha256Bytes] = {};
    if (total != expectedBytes ||
        !BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, static_cast<ULONG>(std::size(digest)), 0))) {
        return std::string();
    }
    return LowerHex(digest, std::size(digest));
}

struct StallGuard {
    DownloadProgress* progress;
    HANDLE attemptOver;  // set once URLDownloadToFileW has returned
};

// The guard's own thread: the synchronous download's message loop runs on the downloading
// thread and, under Wine, dispatches nothing but urlmon's own messages there, so a timer of
// that thread would never fire. A binding aborted from here reports its end through that
// loop, and URLDownloadToFileW returns with a failure.
DWORD WINAPI WatchForStall(void* parameter)
{
    const StallGuard& guard = *static_cast<const StallGuard*>(parameter);
    for (;;) {
        const ULONGLONG quiet = guard.progress->QuietMilliseconds();
        if (quiet >= DownloadStallMilliseconds) {
            guard.progress->AbortBinding();
            guard.progress->RestartClock();  // should the abort not end it, try again later
            continue;
        }
        if (WaitForSingleObject(guard.attemptOver, static_cast<DWORD>(DownloadStallMilliseconds - quiet)) !=
            WAIT_TIMEOUT) {
            return 0;
        }
    }
}

// One attempt: an archive an earlier attempt or run left is removed first. The guard's
// thread is joined before the attempt ends, and no reference to the binding outlives it.
bool DownloadFrom(const wchar_t* url, const std::wstring& archivePath, DownloadProgress& progress)
{
    DeleteFileW(archivePath.c_str());
    UniqueHandle attemptOver(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!attemptOver) {
        return false;
    }
    progress.RestartClock();
    StallGuard guard{&progress, attemptOver.get()};
    UniqueHandle watcher(CreateThread(nullptr, 0, WatchForStall, &guard, 0, nullptr));
    if (!watcher) {
        return false;  // unguarded, a stalled location could hold the user for good
    }
    const HRESULT result = URLDownloadToFileW(nullptr, url, archivePath.c_str(), 0, &progress);
    SetEvent(attemptOver.get());
    WaitForSingleObject(watcher.get(), INFINITE);
    progress.ReleaseBinding();
    return SUCCEEDED(result) && IsExpectedArchive(archivePath);
}

}  // namespace

unsigned DownloadPercent(std::uint64_t progress, std::uint64_t maximum)
{
    return static_cast<unsigned>(std::min<std::uint64_t>(DownloadEndPercent * progress / maximum, DownloadEndPercent));
}

HRESULT DownloadProgress::QueryInterface(REFIID iid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IBindStatusCallback))) {
        *object = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DownloadProgress::AddRef() { return ConstantAddRef; }
ULONG DownloadProgress::Release() { return ConstantRelease; }

// The binding is kept so that the stall guard can abort it.
HRESULT DownloadProgress::OnStartBinding(DWORD, IBinding* started)
{
    if (started) {
        started->AddRef();
    }
    AcquireSRWLockExclusive(&lock);
    IBinding* previous = std::exchange(binding, started);
    ReleaseSRWLockExclusive(&lock);
    if (previous) {
        previous->Release();
    }
    return S_OK;
}
HRESULT DownloadProgress::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT DownloadProgress::OnLowResource(DWORD) { return S_OK; }

HRESULT DownloadProgress::OnProgress(ULONG progress, ULONG maximum, ULONG, LPCWSTR)
{
    RestartClock();
    // Without a total size there is no percentage; the bar waits for the pipeline's 76.
    if (maximum == 0 || !window || !*window || !IsWindow(*window)) {
        return S_OK;
    }
    PostMessageW(*window, WM_INSTALL_PROGRESS, DownloadPercent(progress, maximum),
                 reinterpret_cast<LPARAM>(DownloadingStatus));
    return S_OK;
}

HRESULT DownloadProgress::OnStopBinding(HRESULT, LPCWSTR)
{
    ReleaseBinding();
    return S_OK;
}

HRESULT DownloadProgress::GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo)
{
    if (!bindFlags || !bindInfo) {
        return E_POINTER;
    }
    *bindFlags = 0;
    *bindInfo = BINDINFO{};
    bindInfo->cbSize = sizeof(BINDINFO);
    return S_OK;
}

HRESULT DownloadProgress::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return S_OK; }
HRESULT DownloadProgress::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

void DownloadProgress::RestartClock()
{
    AcquireSRWLockExclusive(&lock);
    lastProgress = GetTickCount64();
    ReleaseSRWLockExclusive(&lock);
}

ULONGLONG DownloadProgress::QuietMilliseconds()
{
    AcquireSRWLockShared(&lock);
    const ULONGLONG since = lastProgress;
    ReleaseSRWLockShared(&lock);
    return GetTickCount64() - since;
}

bool DownloadProgress::AbortBinding()
{
    // A reference of the guard's own, so that OnStopBinding on the downloading thread cannot
    // free the binding while Abort runs; the lock is not held across Abort, which may call
    // back into this object.
    AcquireSRWLockExclusive(&lock);
    IBinding* held = binding;
    if (held) {
        held->AddRef();
    }
    ReleaseSRWLockExclusive(&lock);
    if (!held) {
        return false;
    }
    held->Abort();
    held->Release();
    return true;
}

void DownloadProgress::ReleaseBinding()
{
    AcquireSRWLockExclusive(&lock);
    IBinding* held = std::exchange(binding, nullptr);
    ReleaseSRWLockExclusive(&lock);
    if (held) {
        held->Release();
    }
}

bool IsExpectedArchive(const std::wstring& path)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != ExpectedArchiveSize) {
        return false;
    }
    // A swapped archive of the right size must not pass: the launcher later runs what it holds.
    return Sha256Hex(file.get(), ExpectedArchiveSize) == std::string_view(ExpectedArchiveSha256);
}

bool DownloadClientArchive(const InstallJob& job, const std::wstring& archivePath)
{
    // A silent job has no window, so its callback posts nothing; it is given all the same,
    // for the stall guard.
    DownloadProgress progress(job.silent ? nullptr : job.window);
    PostInstallProgress(job, DownloadStartPercent, CdnStatus);
    if (DownloadFrom(CdnDownloadUrl, archivePath, progress)) {
        return true;
    }
    PostInstallProgress(job, DownloadStartPercent, CdnFailedStatus);
    PostInstallProgress(job, DownloadStartPercent, ServerStatus);
    return DownloadFrom(ServerDownloadUrl, archivePath, progress);
}
