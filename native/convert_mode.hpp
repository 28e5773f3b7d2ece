// kx590 --convert [--tab] FROM TO [VALUE...]: conversions without the screens. No terminal is
// set up, no sound started: the values come from the arguments or standard input, one a line,
// and the results go to standard output, one line for each value or input line. It is a filter:
// what the lines read so far gave is written before the next read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "native/settings.hpp"

namespace kx590 {

// The standard streams as the host has them: POSIX descriptors, or a console's handles.
class ConversionStreams {
public:
    // Up to `size` bytes of standard input: how many, 0 at its end (or at an end signal, see
    // ending), nothing when reading failed. It waits for input however the stream is set.
    virtual std::optional<std::size_t> read_input(char* buffer, std::size_t size) = 0;
    // All of `bytes` to standard output, or false.
    virtual bool write_output(std::string_view bytes) = 0;
    virtual void write_error(std::string_view bytes) = 0;
    // Why the read or write that just failed did.
    virtual std::string failure() const = 0;
    // An end signal came: what was computed is written, nothing more is read or converted.
    virtual bool ending() const { return false; }

protected:
    ~ConversionStreams() = default;
};

// `arguments` are those after --convert. Of the settings only NO87 counts: the engine, as for
// the interactive program; its value is not echoed, since standard output carries results only.
// Returns the exit status: 0, 1 when a value was
// refused, 2 for wrong scales or when standard input or output failed.
int run_conversions(std::span<const char* const> arguments, const Settings& settings, ConversionStreams& streams);

}  // namespace kx590
