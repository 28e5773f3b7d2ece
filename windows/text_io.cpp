/*
 * Moves text between the program's UTF-8 and the system's UTF-16. Error texts and environment
 * values come in through narrow(); console output goes out through widen(), while other handles
 * get the bytes unchanged. The functions share no state, so they can be called in any order.
 */
#include "windows/text_io.hpp"

#include <windows.h>

#include <vector>

namespace kx590 {

std::wstring widen(std::string_view utf8) {
    // The system call rejects a zero length, so empty text is answered here.
    if (utf8.empty()) return {};
    // Called without a buffer, it only returns the size needed; the explicit length means no
    // terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string system_message(std::uint32_t error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast; inserts
    // stay unexpanded because no arguments are passed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 ? narrow(std::wstring_view(text, n)) : "error " + std::to_string(error);
    // Freed only now, after narrow() has copied the text.
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

bool environment_value(const wchar_t* name, std::string& value) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // A result of 0 means either unset or empty, and only the last error tells them apart, so
        // a stale code must be cleared first.
        SetLastError(0);
        const DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
            value.clear();
            return true;
        }
        // On success n leaves out the terminator, otherwise it includes it: 255 characters fit in
        // 256, while 256 characters return 257 and go round again.
        if (n < buffer.size()) {
            value = narrow(std::wstring_view(buffer.data(), n));
            return true;
        }
        buffer.resize(n);
    }
}

bool write_text(void* handle, std::string_view utf8) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode;
    // Succeeds only for a console, which makes it the test for one.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = widen(utf8);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD n = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!WriteConsoleW(handle, wide.data() + done, chunk, &n, nullptr) || n == 0) return false;
            done += n;
        }
        return true;
    }
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1 << 20));
        // A write may take only part of the chunk; one that takes nothing ends the loop, which
        // would otherwise never finish.
        if (!WriteFile(handle, utf8.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

void* standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }
void* standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }

}  // namespace kx590
