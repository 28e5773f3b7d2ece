#include "host/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// From project(... VERSION ...), the one place the version is written.
constexpr std::string_view version = KX590_VERSION;

constexpr std::string_view usage =
    "Usage: kx590 [-h | --help | -V | --version]\n"
    "       kx590 -c | --convert FROM TO [VALUE...]\n"
    "\n"
    "KX590 Temperature Converter: a full-screen program for a terminal of 80 x 24 or\n"
    "more. Choose one of twelve conversions between Celsius, Kelvin, Fahrenheit and\n"
    "Réaumur from a menu, type a temperature, read the result. The screens are in\n"
    "Russian; the manual gives them in English.\n"
    "\n"
    "Keys: the arrows move the menu bar, Enter starts, q leaves. Type the value with\n"
    "a decimal point (36.6, not 36,6) and Enter. At the question after the result,\n"
    "y calculates again, n or q leaves.\n"
    "\n"
    "-c, --convert FROM TO [VALUE...]: no screens, one result a line, as the menu\n"
    "converts; scales C, K, F, R (or celsius, kelvin, fahrenheit, reaumur); with no\n"
    "VALUE, one a line from standard input. A value that is not one number is said\n"
    "on standard error. Examples: kx590 -c C F 36.6 -40; seq 0 10 100 | kx590 -c C K\n"
    "\n"
    "Settings (environment variables):\n"
    "  KX590_AUDIO=default|alsa:NAME|wav:PATH|none   where the start-up tune plays\n"
    "  KX590_COLUMNS=40   the 40-column screen\n"
    "  NO_COLOR=1         the monochrome display\n"
    "  ESCDELAY=MS        how long a lone Esc is waited for, 1-10000 ms (default 50)\n"
    "  NO87=1             software arithmetic (the same results)\n"
    "\n"
    "Redirected keys reach only the first conversion (see the manual); use --convert.\n"
    "Exit status: 0 at a normal end, 1 when --convert refused a value, 2 for a wrong\n"
    "argument or setting, 255 after a run-time error report.\n"
    "\n"
    "Manual: man kx590\n";

constexpr std::string_view hint = "; try 'kx590 --help'\n";

bool write_all(std::FILE* stream, std::string_view text) {
    if (text.empty()) return true;
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

std::optional<std::span<const char* const>> conversion_arguments(std::span<const char* const> arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view first = arguments[0];
    if (first != "--convert" && first != "-c") return std::nullopt;
    return arguments.subspan(1);
}

std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> arguments) {
    // "--" ends the options; the converter takes no other argument.
    bool options = true;
    std::string_view answer;
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        if (options && a == "--") {
            options = false;
            continue;
        }
        const bool help = a == "--help" || a == "-h";
        const bool asks_version = a == "--version" || a == "-V";
        if (options && (a == "--convert" || a == "-c"))
            return CommandLineAnswer{2, {}, "kx590: --convert comes first, before its scales" + std::string(hint)};
        if (!options || (!help && !asks_version))
            return CommandLineAnswer{2, {}, "kx590: unknown argument '" + printable(a) + "'" + std::string(hint)};
        if (!answer.empty())
            return CommandLineAnswer{2, {}, "kx590: --help and --version come alone" + std::string(hint)};
        answer = help ? "help" : "version";
    }
    if (answer.empty()) return std::nullopt;
    if (answer == "version") return CommandLineAnswer{0, "kx590 " + std::string(version) + "\n", {}};
    return CommandLineAnswer{0, std::string(usage), {}};
}

std::optional<int> take_command_line(int argc, const char* const* argv) {
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    const auto answer = answer_command_line(arguments);
    if (!answer) return std::nullopt;
    if (!write_all(stdout, answer->out)) {
        const std::string why = "kx590: cannot write to standard output: " + std::string(std::strerror(errno)) + "\n";
        write_all(stderr, why);
        return 2;
    }
    write_all(stderr, answer->err);
    return answer->status;
}

}  // namespace kx590
