// The text in which a single-precision value is shown: a sign position and at most seven
// significant digits, in fixed or exponent form.
#pragma once

#include <string>

namespace kx590 {

class Console;

// A blank or "-", then the body: " 212", " .5", "-459.688", " 1.234568E+07".
std::string format_number(float value);

// The number text and one blank as one unit through the fit rule, then the line end.
void print_number(Console& console, float value);

}  // namespace kx590
