#include "windows/command_line.hpp"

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

}  // namespace kx590
