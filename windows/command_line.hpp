// The command line on Windows: the same as on the terminal host. The converter itself takes no
// argument; --help and --version answer at once, before the console or the sound is touched.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx590 {

struct WindowsCommandLineAnswer {
    int status = 0;
    std::string out;  // for standard output, UTF-8
    std::string err;  // for standard error, one line
};

// Empty when the converter should run; `arguments` are those after the program's name.
std::optional<WindowsCommandLineAnswer> answer_windows_command_line(std::span<const std::string> arguments);

// Every byte that is not part of a printable UTF-8 character as \xHH, so that no argument or
// setting echoed back can send the console a command.
std::string printable_text(std::string_view text);

}  // namespace kx590
