// Stand-in for the game client: records how it was started and exits, or, started with
// "--stay" as its last argument, stays running (at most two minutes) as a player's game does.
// It writes "launch-record.txt" beside itself, in UTF-8:
//   commandline <bytes> <text>\n   the full command line, as GetCommandLineW returns it
//   arg <bytes> <text>\n            once per CommandLineToArgvW entry, argv[0] first
// Byte counts make the record exact whatever the texts hold.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string ToUtf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    }
    return bytes;
}

void AppendEntry(std::string& record, const char* kind, const wchar_t* text)
{
    const std::string bytes = ToUtf8(text);
    record += kind;
    record += ' ';
    record += std::to_string(bytes.size());
    record += ' ';
    record += bytes;
    record += '\n';
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const wchar_t* commandLine = GetCommandLineW();
    std::string record;
    AppendEntry(record, "commandline", commandLine);
    int count = 0;
    bool stay = false;
    if (wchar_t** argv = CommandLineToArgvW(commandLine, &count)) {
        for (int i = 0; i < count; ++i) {
            AppendEntry(record, "arg", argv[i]);
        }
        stay = count > 1 && lstrcmpW(argv[count - 1], L"--stay") == 0;
        LocalFree(argv);
    }

    wchar_t self[32768] = {};
    GetModuleFileNameW(nullptr, self, 32768);
    std::wstring directory = self;
    directory.resize(directory.find_last_of(L'\\') + 1);
    const std::wstring partial = directory + L"launch-record.tmp";
    const std::wstring final = directory + L"launch-record.txt";

    // Written aside and moved in, so a reader never sees half a record.
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 2;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 3;
    }
    if (stay) {
        Sleep(120000);
    }
    return 0;
}
