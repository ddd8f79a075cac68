// Side-by-side timings inside Wine for bench/run.sh. Each line it prints is
// "<measure> <median> <unit> (<runs> runs)"; run.sh turns them into ratios.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <urlmon.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/CommandLineQuoting.h"
#include "common/DirectoryTree.h"
#include "common/InstallLayout.h"
#include "common/Settings.h"
#include "installer/ArchiveUnpack.h"
#include "installer/ClientDownload.h"
#include "installer/HostsFile.h"
#include "tests/support/DownloadServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int Runs = 5;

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

    Measure("launcher_direct_client", WaitForNoClient, [&] {
        // The floor: the same client started directly, until its process exists.
        const std::wstring line = QuoteArgument(client) + L" -a x -j y -t z";
        test::StartedProcess started = test::StartProcess(client, line);
        test::WaitUntil([] { return ProcessNamed(L"Vorlen.exe", 0); }, 10000, 1);
    });
    Measure("launcher_play_link", WaitForNoClient, [&] {
        test::StartedProcess started =
            test::StartProcess(handler, QuoteArgument(handler) + L" \"plyclient:place=1818&ticket=T1\"");
        test::WaitUntil([] { return ProcessNamed(L"Vorlen.exe", 0); }, 10000, 1);
    });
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

void BenchDownload()
{
    // The first location serves a file of the expected size; the second refuses, so one
    // attempt's transfer and hash check is what is timed.
    test::ResetDownloadServer();
    test::SetDownloadModes(L"size:" + std::to_wstring(ExpectedArchiveSize), L"refuse");
    const std::wstring archive = GetInstallDirectory() + ArchivePiece;
    CreateDirectoryTree(GetInstallDirectory());

    HWND window = nullptr;
    HANDLE pump = CreateThread(nullptr, 0, PumpWindow, &window, 0, nullptr);
    test::WaitUntil([&] { return window != nullptr; }, 5000, 1);
    InstallJob withSink;
    withSink.window = &window;
    InstallJob withoutSink;
    withoutSink.silent = true;

    Measure("download_with_sink", [] {}, [&] { DownloadClientArchive(withSink, archive); });
    Measure("download_without_sink", [] {}, [&] { DownloadClientArchive(withoutSink, archive); });
    Measure("download_urlmon_only", [] {}, [&] {
        URLDownloadToFileW(nullptr, CdnDownloadUrl, archive.c_str(), 0, nullptr);
    });
    Measure("download_hash_only", [] {}, [&] { IsExpectedArchive(archive); });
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
    if (argc < 2) {
        std::printf("usage: benchmark INSTALLER\n");
        return 2;
    }
    const std::wstring installer = argv[1];
    BenchLauncher(installer);
    BenchHosts();
    BenchDownload();
    BenchInstallation(installer);
    return 0;
}
