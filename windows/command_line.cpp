/*
 * Gets the answer to the command line from the shared answer_command_line, with console_usage as
 * this host's share of the help, and writes it to the standard streams.
 */
#include "windows/command_line.hpp"

#include <windows.h>

#include <string>

#include "windows/console_alone.hpp"
#include "windows/text_io.hpp"

namespace kx590 {

const HostUsage console_usage{
    "KX590 Temperature Converter: a full-screen program for a console window of\n"
    "80 x 24 or more. Choose one of twelve conversions between Celsius, Kelvin,\n"
    "Fahrenheit and Réaumur from a menu, type a temperature, read the result. The\n"
    "screens are in Russian, or in English with KX590_LANG=en.\n",
    "Settings (environment variables):\n"
    "  KX590_AUDIO=default|wav:PATH|none   where the start-up tune plays\n"
    "  KX590_COLUMNS=40   the 40-column screen\n"
    "  NO_COLOR=1         the monochrome display\n"
    "  NO87=1             software arithmetic (the same results)\n",
    "Standard input and output may be redirected; a value typed from a pipe or a\n"
    "file ends with a carriage return (\\r), not a line feed.\n",
    "",
    "/?",
};

// Output text goes first. If it cannot be written, the function returns 2 there and then, without
// the answer's error text and without holding the window. Otherwise the error text follows, and
// only a status other than 0 waits for a key, so a successful answer never holds up a script.
std::optional<int> take_command_line(std::span<const char* const> arguments) {
    const auto answer = answer_command_line(arguments, console_usage);
    if (!answer) return std::nullopt;
    if (!answer->out.empty() && !write_text(standard_output(), answer->out)) {
        write_text(standard_error(), "kx590: cannot write to standard output: " + system_message(GetLastError()) + "\n");
        return 2;
    }
    if (!answer->err.empty()) write_text(standard_error(), answer->err);
    if (answer->status != 0) keep_window_open();
    return answer->status;
}

}  // namespace kx590
