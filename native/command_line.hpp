// The command line of the native hosts. The converter itself takes no argument; --help and
// --version answer at once, before the terminal, the sound or anything else of the run is
// touched, and --convert converts without any of them. The host writes the answer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx590 {

struct CommandLineAnswer {
    int status = 0;
    std::string out;  // for standard output, UTF-8
    std::string err;  // for standard error, one line
};

// The paragraphs of the usage that are the host's own; each ends with a line feed.
struct HostUsage {
    std::string_view screen;    // what the program is, and the window it needs
    std::string_view settings;  // the environment variables the host reads
    std::string_view notes;     // before the exit statuses: redirected input
    std::string_view end;       // after them (may be empty)
    std::string_view help_alias = {};  // one more word for --help (Windows: /?)
};

// The arguments after a first --convert (or -c), or nothing when the command line is not one.
std::optional<std::span<const char* const>> conversion_arguments(std::span<const char* const> arguments);

// For a command line that is not a conversion: empty when the converter should run; otherwise
// what to write and the exit status. `arguments` are those after the program's name.
std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> arguments, const HostUsage& usage);

// The whole --help text.
std::string usage_text(const HostUsage& usage);

}  // namespace kx590
