// console_probe REPORT PROGRAM [ARGUMENT...]: runs the program on this console and writes to
// the file REPORT the console's state (input and output modes, cursor size and visibility,
// colours, code pages) before and after it, one line each, and whether they are the same.
// Exits with the program's status.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::wstring state() {
    DWORD in_mode = 0, out_mode = 0;
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &in_mode);
    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &out_mode);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    wchar_t line[200];
    swprintf(line, 200, L"input %04lx output %04lx cursor %lu %ls attributes %02x code pages %u %u", in_mode, out_mode,
             cursor.dwSize, cursor.bVisible ? L"shown" : L"hidden", info.wAttributes, GetConsoleCP(), GetConsoleOutputCP());
    return line;
}

// The console gives its Ctrl+C and Ctrl+Break to every process on it: they are the program's.
BOOL WINAPI keep_going(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main() {
    SetConsoleCtrlHandler(keep_going, TRUE);
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count < 3) {
        std::fputs("usage: console_probe REPORT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::wstring command;
    for (int i = 2; i < count; ++i) command += (i > 2 ? L" \"" : L"\"") + std::wstring(words[i]) + L"\"";
    const std::wstring before = state();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "console_probe: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    const std::wstring after = state();
    if (FILE* report = _wfopen(words[1], L"w")) {
        std::fprintf(report, "before: %ls\nafter:  %ls\n%s\n", before.c_str(), after.c_str(),
                     before == after ? "console as found" : "console changed");
        std::fclose(report);
    }
    return static_cast<int>(status);
}
