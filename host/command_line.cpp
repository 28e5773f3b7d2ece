/*
 * Settles a command line that has an answer before the converter starts. The shared
 * answer_command_line gets the arguments and this host's usage paragraphs; its output text is
 * written first, and only if that succeeds do its error text and status follow.
 */
#include "host/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kx590 {

const HostUsage terminal_usage{
    "KX590 Temperature Converter: a full-screen program for a terminal of 80 x 24 or\n"
    "more. Choose one of twelve conversions between Celsius, Kelvin, Fahrenheit and\n"
    "Réaumur from a menu, type a temperature, read the result. The screens are in\n"
    "Russian, or in English with KX590_LANG=en.\n",
    "Settings (environment variables):\n"
    "  KX590_AUDIO=default|alsa:NAME|wav:PATH|none   where the start-up tune plays\n"
    "  KX590_COLUMNS=40   the 40-column screen\n"
    "  NO_COLOR=1         the monochrome display\n"
    "  ESCDELAY=MS        how long a lone Esc is waited for, 1-10000 ms (default 50)\n"
    "  NO87=1             software arithmetic (the same results)\n",
    "Redirected keys reach only the first conversion (see the manual); use -c.\n",
    "Manual: man kx590\n",
};

namespace {

// Empty text succeeds without touching the stream. The flush makes a full disk show up here, while
// errno can still be reported, since fwrite may only fill the buffer.
bool write_all(std::FILE* stream, std::string_view text) {
    if (text.empty()) return true;
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

std::optional<int> take_command_line(int argc, const char* const* argv) {
    // Skips the program name: argc 3 gives two arguments from argv + 1, argc 1 or 0 an empty span.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    const auto answer = answer_command_line(arguments, terminal_usage);
    if (!answer) return std::nullopt;
    if (!write_all(stdout, answer->out)) {
        const std::string why = "kx590: cannot write to standard output: " + std::string(std::strerror(errno)) + "\n";
        write_all(stderr, why);
        return 2;
    }
    // A failure here is ignored: the answer's status stands.
    write_all(stderr, answer->err);
    return answer->status;
}

}  // namespace kx590
