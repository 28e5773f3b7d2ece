// Text in and out of the process on Windows: UTF-8 inside, UTF-16 to the system; a console is
// written with its own wide-character call, a pipe or file gets the UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx590 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's text for an error code, on one line.
std::string system_message(std::uint32_t error);

// An environment variable as UTF-8, or nothing when it is not set.
bool environment_value(const wchar_t* name, std::string& value);

// Writes all of `utf8` to the handle (a console or not); false when it took not all of it.
bool write_text(void* handle, std::string_view utf8);

// The process's standard output and error, as handles.
void* standard_output();
void* standard_error();

}  // namespace kx590
