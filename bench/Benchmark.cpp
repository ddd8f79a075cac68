// Side-by-side timings inside Wine for bench/run.sh. Each line it prints is
// "<measure> <median> <unit> (<runs> runs)"; run.sh turns them into ratios.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <urlmon.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/CommandLineQuoting.h"
#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "common/Utf8File.h"
#include "installer/ArchiveUnpack.h"
#include "installer/ClientDownload.h"
#include "installer/HostsFile.h"
#include "launcher/ClientCommandLine.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int Runs = 5;
constexpr int PairedRuns = 15;

double NowMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times body Runs times (prepare is not timed) and prints the median.
void Measure(const char* name, const std::function<void()>& prepare, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        prepare();
        const double start = NowMs();
        body();
        times.push_back(NowMs() - start);
    }
    std::printf("%s %.2f ms (%d runs)\n", name, Median(times), Runs);
    std::fflush(stdout);
}

// Times two bodies in turn, PairedRuns times each (prepare before each body, not timed),
// the order swapped every round so that neither side always runs first; prints both medians.
void MeasurePaired(const char* nameA, const std::function<void()>& bodyA, const char* nameB,
                   const std::function<void()>& bodyB, const std::function<void()>& prepare)
{
    std::vector<double> timesA, timesB;
    const auto time = [&](const std::function<void()>& body, std::vector<double>& times) {
        prepare();
        const double start = NowMs();
        body();
        times.push_back(NowMs() - start);
    };
    for (int i = 0; i < PairedRuns; ++i) {
        if (i % 2 == 0) {
            time(bodyA, timesA);
            time(bodyB, timesB);
        } else {
            time(bodyB, timesB);
            time(bodyA, timesA);
        }
    }
    std::printf("%s %.2f ms (%d paired runs)\n", nameA, Median(timesA), PairedRuns);
    std::printf("%s %.2f ms (%d paired runs)\n", nameB, Median(timesB), PairedRuns);
    std::fflush(stdout);
}

bool ProcessNamed(const wchar_t* name, DWORD notBefore)
{
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0 && entry.th32ProcessID != notBefore) {
            return true;
        }
    }
    return false;
}

void WaitForNoClient()
{
    test::WaitUntil([] { return !ProcessNamed(L"Vorlen.exe", 0); }, 10000, 5);
}

void BenchLauncher(const std::wstring& installer)
{
    const std::wstring install = GetInstallDirectory();
    CreateDirectoryTree(install + ClientFolderPiece);
    CopyFileW((test::BinaryDirectory() + L"\\tests\\standins\\SampleClient.exe").c_str(),
              (install + ClientExecutablePiece).c_str(), FALSE);
    CopyFileW(installer.c_str(), (install + HandlerPiece).c_str(), FALSE);
    const std::wstring handler = install + HandlerPiece, client = install + ClientExecutablePiece;

    // Both sides end when the client has run far enough to write its launch record, so the
    // direct side pays for the client's own process start as the Play link side does.
    const std::wstring record = install + ClientFolderPiece + L"\\launch-record.txt";
    const auto prepare = [&] {
        WaitForNoClient();
        DeleteFileW(record.c_str());
    };
    const auto recordWritten = [&] { return GetFileAttributesW(record.c_str()) != INVALID_FILE_ATTRIBUTES; };
    Measure("launcher_direct_client", prepare, [&] {
        const std::wstring line = QuoteArgument(client) + L" -a x -j y -t z";
        test::StartedProcess started = test::StartProcess(client, line);
        test::WaitUntil(recordWritten, 10000, 1);
    });
    Measure("launcher_play_link", prepare, [&] {
        test::StartedProcess started =
            test::StartProcess(handler, QuoteArgument(handler) + L" \"plyclient:place=1818&ticket=T1\"");
        test::WaitUntil(recordWritten, 10000, 1);
    });

    // The launcher's own cost: from the start of the handler copy, as the registered open
    // command starts it, to its end with the client started; against a bare spawner that
    // starts the same client with the same command line and does nothing else.
    const std::wstring spawner = test::BinaryDirectory() + L"\\perf\\BareSpawner.exe";
    const std::wstring clientLine = BuildClientCommandLine(client, L"1818", L"T1");
    const auto runUntilEnd = [](const char* name, const std::wstring& program, const std::wstring& line) {
        const DWORD exitCode = test::WaitForExit(test::StartProcess(program, line), 10000);
        if (exitCode != 0) {
            std::printf("error %s: exit code %lu\n", name, exitCode);
        }
    };
    MeasurePaired(
        "launcher_until_client_started", [&] {
            runUntilEnd("launcher_until_client_started", handler,
                        QuoteArgument(handler) + L" \"plyclient:place=1818&ticket=T1\"");
        },
        "launcher_bare_spawner", [&] {
            runUntilEnd("launcher_bare_spawner", spawner, QuoteArgument(spawner) + L" " + clientLine);
        },
        prepare);
    WaitForNoClient();
}

void BenchHosts()
{
    const std::wstring hosts = HostsFilePath();
    const std::string original = test::ReadFileBytes(hosts);
    std::string big;
    big.reserve(9 << 20);
    for (int i = 0; i < 250000; ++i) {
        big += "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
               std::to_string(i % 256) + " host" + std::to_string(i) + ".example.net # line\r\n";
    }
    std::printf("hosts_file_bytes %zu bytes (250000 lines)\n", big.size());
    const std::wstring copy = hosts + L".benchmark-copy";
    Measure("hosts_copyfile", [] {}, [&] { CopyFileW(hosts.c_str(), copy.c_str(), FALSE); });
    Measure("hosts_rewrite", [&] { test::WriteFileBytes(hosts, big); }, [] { RewriteHostsFile(); });
    // Its parts, to see where the time goes.
    test::WriteFileBytes(hosts, big);
    std::wstring text, rewritten;
    Measure("hosts_part_read_decode", [] {}, [&] { ReadHostsText(hosts, text); });
    Measure("hosts_part_rewrite_text", [] {}, [&] { rewritten = RewriteHostsText(text); });
    Measure("hosts_part_write", [] {}, [&] { WriteUtf8File(copy, rewritten); });
    // The copy is timed against the same big file.
    test::WriteFileBytes(hosts, big);
    Measure("hosts_copyfile_big", [] {}, [&] { CopyFileW(hosts.c_str(), copy.c_str(), FALSE); });
    DeleteFileW(copy.c_str());
    test::WriteFileBytes(hosts, original);
}

// A hidden window on a thread of its own receives the download posts, as the real one does.
DWORD WINAPI PumpWindow(void* parameter)
{
    HWND& window = *static_cast<HWND*>(parameter);
    window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

std::uint64_t FileBytes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The bytes the first location sent since the last reset, from the server's request log.
std::uint64_t CdnBytesSent()
{
    std::uint64_t total = 0;
    std::istringstream lines(test::DownloadServerRequests());
    std::string location, method, path, mode;
    std::uint64_t sent = 0;
    while (lines >> location >> method >> path >> mode >> sent) {
        if (location == "cdn") {
            total += sent;
        }
    }
    return total;
}

void ReportWrongSize(const char* name, std::uint64_t got, std::uint64_t wanted)
{
    if (got != wanted) {
        std::printf("error %s: %llu bytes transferred, expected %llu\n", name, static_cast<unsigned long long>(got),
                    static_cast<unsigned long long>(wanted));
        std::fflush(stdout);
    }
}

// SHA-256 of a whole file in 64 KiB reads, as the installer's check reads it; the
// installer's own check stops at its size test when the bench serves another size.
void HashFile(const std::wstring& path)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file && BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        std::string chunk(1 << 16, '\0');
        DWORD read = 0;
        while (ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) && read > 0) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(chunk.data()), read, 0);
        }
        unsigned char digest[32] = {};
        BCryptFinishHash(hash, digest, static_cast<ULONG>(std::size(digest)), 0);
    }
    if (hash) {
        BCryptDestroyHash(hash);
    }
    if (algorithm) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
}

void BenchDownload(std::uint64_t bytes)
{
    // The first location serves a file of the shipped archive's size (curl on the Linux side
    // fetches the same); the second refuses. The test build expects its small test archive,
    // so each attempt is the transfer, the size check and the refused fallback.
    test::SetDownloadModes(L"size:" + std::to_wstring(bytes), L"refuse");
    const std::wstring archive = GetInstallDirectory() + ArchivePiece;
    CreateDirectoryTree(GetInstallDirectory());

    HWND window = nullptr;
    HANDLE pump = CreateThread(nullptr, 0, PumpWindow, &window, 0, nullptr);
    test::WaitUntil([&] { return window != nullptr; }, 5000, 1);
    InstallJob withPosts;
    withPosts.window = &window;
    InstallJob silentJob;
    silentJob.silent = true;

    // Emptying the request log keeps the modes; the check reads what this run sent.
    const auto clearLog = [&] {
        test::ResetDownloadServer();
        test::SetDownloadModes(L"size:" + std::to_wstring(bytes), L"refuse");
    };
    Measure("download_with_posts", clearLog, [&] { DownloadClientArchive(withPosts, archive); });
    ReportWrongSize("download_with_posts", CdnBytesSent(), bytes);
    Measure("download_silent", clearLog, [&] { DownloadClientArchive(silentJob, archive); });
    ReportWrongSize("download_silent", CdnBytesSent(), bytes);
    Measure("download_urlmon_only", [&] { DeleteFileW(archive.c_str()); }, [&] {
        URLDownloadToFileW(nullptr, CdnDownloadUrl, archive.c_str(), 0, nullptr);
    });
    ReportWrongSize("download_urlmon_only", FileBytes(archive), bytes);
    Measure("download_hash_only", [] {}, [&] { HashFile(archive); });
    PostMessageW(window, WM_QUIT, 0, 0);
    PostThreadMessageW(GetThreadId(pump), WM_QUIT, 0, 0);
    WaitForSingleObject(pump, 5000);
    CloseHandle(pump);
    DeleteFileW(archive.c_str());
    test::ResetDownloadServer();
}

void BenchInstallation(const std::wstring& installer)
{
    test::ResetDownloadServer();
    const std::wstring install = GetInstallDirectory();
    SIZE_T peak = 0;
    Measure("install_silent", [] {}, [&] {
        test::StartedProcess process = test::StartProcess(installer, QuoteArgument(installer) + L" --silent");
        WaitForSingleObject(process.process.get(), INFINITE);
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (K32GetProcessMemoryInfo(process.process.get(), &counters, sizeof counters)) {
            peak = std::max(peak, counters.PeakWorkingSetSize);
        }
    });
    std::printf("install_peak_working_set %zu bytes\n", static_cast<size_t>(peak));

    const std::wstring archive = install + ArchivePiece, client = install + ClientFolderPiece;
    Measure("install_download_alone", [] {}, [&] {
        URLDownloadToFileW(nullptr, CdnDownloadUrl, archive.c_str(), 0, nullptr);
    });
    const std::wstring powershell = PowerShellPath();
    const std::wstring command = UnpackCommandLine(client, archive);
    Measure("install_unpack_alone", [] {}, [&] {
        test::RunProcess(powershell, command);
    });
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::printf("usage: benchmark INSTALLER DOWNLOAD_BYTES\n");
        return 2;
    }
    const std::wstring installer = argv[1];
    BenchLauncher(installer);
    BenchHosts();
    BenchDownload(std::wcstoull(argv[2], nullptr, 10));
    BenchInstallation(installer);
    return 0;
}
