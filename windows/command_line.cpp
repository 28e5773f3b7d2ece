#include "windows/command_line.hpp"

#include <cstdio>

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

std::size_t printable_character(std::string_view text) {
    const auto b = static_cast<unsigned char>(text[0]);
    if (b >= 0x20 && b < 0x7F) return 1;
    const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || text.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    if (b == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;  // C1
    return n;
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::size_t n = printable_character(text);
        if (n > 0) {
            out += text.substr(0, n);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += hex;
            n = 1;
        }
        text.remove_prefix(n);
    }
    return out;
}

std::optional<WindowsCommandLineAnswer> answer_windows_command_line(std::span<const std::string> arguments) {
    if (arguments.empty()) return std::nullopt;
    for (const std::string& a : arguments)
        if (a != "--help" && a != "--version")
            return WindowsCommandLineAnswer{2, {}, "kx590: unknown argument '" + printable_text(a) + "'" + std::string(hint)};
    if (arguments.size() > 1) return WindowsCommandLineAnswer{2, {}, "kx590: --help and --version come alone" + std::string(hint)};
    if (arguments[0] == "--version") return WindowsCommandLineAnswer{0, "kx590 " + std::string(version) + "\n", {}};
    return WindowsCommandLineAnswer{0, std::string(usage), {}};
}

}  // namespace kx590
