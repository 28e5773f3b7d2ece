/*
 * Reads standard input and writes standard output and error through the process's handles, keeping
 * the code of the last failed read or output write so that failure() can put it into words.
 */
#include "windows/conversion_streams.hpp"

#include <windows.h>

#include <algorithm>

#include "windows/text_io.hpp"

namespace kx590 {

std::optional<std::size_t> WindowsConversionStreams::read_input(char* buffer, std::size_t size) {
    DWORD n = 0;
    // At most 1 MiB a call, so the size fits a DWORD; a larger request comes back short.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, wanted, &n, nullptr)) return n;
    const DWORD error = GetLastError();
    // The writing end of a pipe closed: the end of the input, not a fault.
    if (error == ERROR_BROKEN_PIPE) return 0;
    error_ = error;
    return std::nullopt;
}

bool WindowsConversionStreams::write_output(std::string_view bytes) {
    if (write_text(standard_output(), bytes)) return true;
    error_ = GetLastError();
    return false;
}

void WindowsConversionStreams::write_error(std::string_view bytes) { write_text(standard_error(), bytes); }

std::string WindowsConversionStreams::failure() const { return system_message(error_); }

}  // namespace kx590
