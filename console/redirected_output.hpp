// Printed text when standard output is not the console: the bytes go there as they are, each
// line end as CR LF, and the fit rule counts its column from the bytes sent.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/platform.hpp"

namespace kx590 {

class RedirectedOutput {
public:
    // `width`: the screen's, which the fit rule measures against.
    RedirectedOutput(Platform& platform, int width) : platform_(platform), width_(width) {}

    void fit(std::size_t length);
    // A bell byte goes out as a byte, like every other but the line ends.
    void write_text(std::string_view text);
    void new_line();

private:
    Platform& platform_;
    int width_;
    int column_ = 1;
};

}  // namespace kx590
