#include "windows/command_line.hpp"

#include <string_view>

#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

constexpr std::string_view version = KX590_VERSION;

constexpr std::string_view usage =
    "Usage: kx590 [--help | --version]\n"
    "\n"
    "KX590 Temperature Converter: a full-screen program for a console window of 80 x 24\n"
    "or more. Choose one of twelve conversions between Celsius, Kelvin, Fahrenheit and\n"
    "Réaumur from a menu, type a temperature, read the result. The screens are in\n"
    "Russian; the README gives them in English.\n"
    "\n"
    "Keys: the arrows move the menu bar, Enter starts, q leaves. Type the value with\n"
    "a decimal point (36.6, not 36,6) and Enter. At the question after the result,\n"
    "y calculates again, n or q leaves.\n"
    "\n"
    "Settings (environment variables):\n"
    "  KX590_AUDIO=default|wav:PATH|none   where the start-up tune plays\n"
    "  KX590_COLUMNS=40   the 40-column screen\n"
    "  NO_COLOR=1         the monochrome display\n"
    "  NO87=1             software arithmetic (the same results)\n"
    "\n"
    "Standard input and output may be redirected; a value typed from a pipe or a\n"
    "file ends with a carriage return (\\r), not a line feed.\n"
    "Exit status: 0 at a normal end, 2 for a wrong argument or setting, 255 after a\n"
    "run-time error report.\n";

constexpr std::string_view hint = "; try 'kx590 --help'\n";

}  // namespace

std::optional<WindowsCommandLineAnswer> answer_windows_command_line(std::span<const std::string> arguments) {
    if (arguments.empty()) return std::nullopt;
    for (const std::string& a : arguments)
        if (a != "--help" && a != "--version")
            return WindowsCommandLineAnswer{2, {}, "kx590: unknown argument '" + printable(a) + "'" + std::string(hint)};
    if (arguments.size() > 1) return WindowsCommandLineAnswer{2, {}, "kx590: --help and --version come alone" + std::string(hint)};
    if (arguments[0] == "--version") return WindowsCommandLineAnswer{0, "kx590 " + std::string(version) + "\n", {}};
    return WindowsCommandLineAnswer{0, std::string(usage), {}};
}

}  // namespace kx590
