// The command line. The converter itself takes no argument; --help and --version answer at
// once, before the terminal, the sound or anything else of the run is touched, and --convert
// converts without any of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx590 {

struct CommandLineAnswer {
    int status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error, one line
};

// The arguments after a first --convert (or -c), or nothing when the command line is not one.
std::optional<std::span<const char* const>> conversion_arguments(std::span<const char* const> arguments);

// For a command line that is not a conversion: empty when the converter should run; otherwise what to write and the exit status.
// `arguments` are those after the program's name.
std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> arguments);

// For main: empty when the converter should run, else the exit status once the answer is
// written. An answer that cannot be written ends with status 2.
std::optional<int> take_command_line(int argc, const char* const* argv);

}  // namespace kx590
