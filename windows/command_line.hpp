// The command line on Windows: the same as on the terminal host. The converter itself takes no
// argument; --help and --version answer at once, before the console or the sound is touched.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kx590 {

struct WindowsCommandLineAnswer {
    int status = 0;
    std::string out;  // for standard output, UTF-8
    std::string err;  // for standard error, one line
};

// Empty when the converter should run; `arguments` are those after the program's name.
std::optional<WindowsCommandLineAnswer> answer_windows_command_line(std::span<const std::string> arguments);

}  // namespace kx590
