/*
 * Converts temperatures without the screens, from arguments or standard input. run_conversions
 * checks the two scales, picks the arithmetic engine and passes the values to Conversions, which
 * gathers good results in Results and sends refusals straight to standard error. The first failed
 * write of results is remembered: both input loops ask stopped() and end early. finish() has to
 * come last, as it writes what is still buffered and gives the exit status.
 */
#include "host/convert_mode.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/command_conversion.hpp"
#include "host/command_line.hpp"
#include "runtime/arithmetic.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

constexpr std::string_view hint = "; try 'kx590 --help'";
constexpr std::size_t output_buffer_bytes = 64 * 1024;
constexpr std::size_t input_chunk_bytes = 64 * 1024;
// A value echoed in an error line is cut short after this many bytes.
constexpr std::size_t echoed_bytes = 60;
// More than any value may have: a longer line is refused, and only this much of it is kept.
constexpr std::size_t kept_line_bytes = 256;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void say(std::string_view line) {
    const std::string text = "kx590: " + std::string(line) + "\n";
    write_all(STDERR_FILENO, text);
}

std::string echoed(std::string_view value) { return "'" + printable(value, echoed_bytes) + "'"; }

// Results gathered and written in few calls; a failed write is kept, and ends the run.
class Results {
public:
    void add(std::string_view text) {
        buffer_ += text;
        buffer_ += '\n';
        if (buffer_.size() >= output_buffer_bytes) flush();
    }
    // After one failed write nothing more is written, yet the buffer is still emptied, so later
    // results are dropped instead of following a gap. errno is saved at once, before another call
    // can change it.
    bool flush() {
        if (!failed_ && !buffer_.empty() && !write_all(STDOUT_FILENO, buffer_)) {
            failed_ = true;
            error_ = errno;
        }
        buffer_.clear();
        return !failed_;
    }
    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

class Conversions {
public:
    Conversions(int number, const Arithmetic& arithmetic) : number_(number), arithmetic_(arithmetic) {}

    // `line` is 0 for a value from the command line.
    void convert(std::string_view value, std::size_t line, bool overlong = false) {
        // An overlong value skips convert_value, since perhaps only its start was kept, and that
        // start could read as a valid number.
        CommandResult result =
            overlong ? CommandResult{ValueFault::too_long, {}} : convert_value(arithmetic_, number_, value);
        if (result.fault == ValueFault::none) {
            results_.add(result.text);
            return;
        }
        refused_ = true;
        // What was converted before this value comes first where both streams go to one place.
        results_.flush();
        const std::string where = line > 0 ? "line " + std::to_string(line) + ": " : "";
        say(where + echoed(value) + ": " + std::string(fault_reason(result.fault)));
    }

    bool stopped() const { return results_.failed(); }

    // A failed write outranks refused values: the status is 2 even when some were refused, 1 for
    // refusals alone and 0 otherwise.
    int finish() {
        results_.flush();
        if (results_.failed()) {
            say("cannot write to standard output: " + std::string(std::strerror(results_.error())));
            return 2;
        }
        return refused_ ? 1 : 0;
    }

private:
    int number_;
    const Arithmetic& arithmetic_;
    Results results_;
    bool refused_ = false;
};

bool blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// One value a line, LF or CR LF; blank lines skipped but counted. False when reading failed.
bool convert_standard_input(Conversions& conversions) {
    std::string chunk(input_chunk_bytes, '\0');
    std::string partial;  // the start of a line that the chunk cut
    bool overlong = false;
    std::size_t line = 0;
    // Takes the last piece of a line. A line lying whole in the chunk is used in place; one that
    // was cut is first joined in partial.
    auto end_line = [&](std::string_view text) {
        ++line;
        if (!partial.empty() || overlong) {
            if (!overlong) {
                partial += text;
                overlong = partial.size() > kept_line_bytes;
            }
            text = partial;
        }
        // Done after the joining, so a CR LF split between two reads works too: "20" and its CR
        // wait in partial, and the LF opening the next chunk ends the line as "20".
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (overlong || !blank_line(text)) conversions.convert(text, line, overlong);
        partial.clear();
        overlong = false;
    };
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
        for (std::size_t lf; (lf = bytes.find('\n')) != std::string_view::npos && !conversions.stopped();) {
            end_line(bytes.substr(0, lf));
            bytes.remove_prefix(lf + 1);
        }
        // True because reading did not fail: the failed write is left for finish() to report.
        if (conversions.stopped()) return true;
        if (!overlong) {
            // Keeps at most 257 bytes, one over the limit, which is enough to mark the line
            // overlong: with 200 held and 100 left in the chunk, 57 are taken. Later chunks of the
            // same line add nothing, so partial stays small however long the line is.
            partial += bytes.substr(0, kept_line_bytes + 1 - std::min(partial.size(), kept_line_bytes + 1));
            overlong = partial.size() > kept_line_bytes;
        }
    }
    // A last line without LF still counts; input that ends in LF leaves nothing here and adds no
    // line.
    if (!partial.empty() || overlong) end_line({});
    return true;
}

std::string_view argument(const char* a) { return a; }

}  // namespace

int run_conversions(std::span<const char* const> arguments, const Settings& settings) {
    if (!arguments.empty() && argument(arguments[0]) == "--") arguments = arguments.subspan(1);
    std::string_view scales[2];
    const std::size_t given = std::min<std::size_t>(arguments.size(), 2);
    for (std::size_t i = 0; i < given; ++i) scales[i] = arguments[i];
    const ConversionRequest request = read_conversion_request(std::span<const std::string_view>(scales, given));
    using Fault = ConversionRequest::Fault;
    switch (request.fault) {
    case Fault::none: break;
    case Fault::missing_scale:
        say("--convert needs two scales: kx590 --convert FROM TO [VALUE...]" + std::string(hint));
        return 2;
    case Fault::unknown_scale:
        say(echoed(scales[request.culprit]) + " is not a scale: use C, K, F or R (celsius, kelvin, "
            "fahrenheit, reaumur)" + std::string(hint));
        return 2;
    case Fault::same_scale:
        say(echoed(scales[0]) + " and " + echoed(scales[1]) + " are the same scale" + std::string(hint));
        return 2;
    }

    Conversions conversions(request.number, arithmetic_engine(settings.no87.has_value() || !hardware_arithmetic_available()));
    // Needs at least two arguments, which holds because the switch has returned when a scale is
    // missing.
    const auto values = arguments.subspan(2);
    if (!values.empty()) {
        for (const char* value : values) {
            if (conversions.stopped()) break;
            conversions.convert(value, 0);
        }
    } else if (!convert_standard_input(conversions)) {
        // Saved first, because finish() writes and can change errno. Its status is ignored: the
        // failed read gives 2 in any case.
        const int error = errno;
        conversions.finish();
        say("cannot read standard input: " + std::string(std::strerror(error)));
        return 2;
    }
    return conversions.finish();
}

}  // namespace kx590
