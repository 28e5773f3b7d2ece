/*
 * Decides whether the console window would vanish with the process and, if so, holds it until a
 * key is pressed. keep_window_open joins the two steps: alone_on_console tests, wait_for_any_key
 * waits.
 */
#include "windows/console_alone.hpp"

#include <windows.h>

#include <cwchar>

namespace kx590 {
namespace {

bool modifier_alone(WORD vk) {
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
        return true;
    default: return false;
    }
}

}  // namespace

bool alone_on_console() {
    DWORD mode;
    // GetConsoleMode fails when standard input is a pipe or a file; no key could be read from it
    // then.
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return false;
    // Two slots are enough: a larger count is still returned when the list does not fit, so a
    // shell in the console gives 2 or more.
    DWORD processes[2];
    // The count of the console's processes, this one among them; 0 when there is no console.
    return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_any_key(const wchar_t* note) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD found;
    if (!GetConsoleMode(in, &found)) return;
    // CONOUT$ reaches the console even when standard output is redirected. If it cannot be opened,
    // only the note is lost.
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        DWORD n;
        // On a line of its own, after whatever the program left.
        if (GetConsoleScreenBufferInfo(out, &info) && info.dwCursorPosition.X != 0) WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
        WriteConsoleW(out, note, static_cast<DWORD>(std::wcslen(note)), &n, nullptr);
    }
    // Keys only, Ctrl+C among them; QuickEdit as the user has it.
    const DWORD extended = (found & ENABLE_QUICK_EDIT_MODE) ? ENABLE_EXTENDED_FLAGS : 0;
    // Processed input is left out, so Ctrl+C arrives as a key. The QuickEdit bit counts only
    // together with ENABLE_EXTENDED_FLAGS.
    SetConsoleMode(in, (found & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE)) | extended);
    FlushConsoleInputBuffer(in);
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n)) break;
        if (n == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !modifier_alone(record.Event.KeyEvent.wVirtualKeyCode))
            break;
    }
    SetConsoleMode(in, found);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD n;
        WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
        CloseHandle(out);
    }
}

void keep_window_open() {
    if (!alone_on_console()) return;
    wait_for_any_key(L"Press any key to close this window.");
}

}  // namespace kx590
