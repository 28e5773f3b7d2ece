/*
 * Converts values from one scale to another in bulk, taken from the arguments or, when there are
 * none, from standard input line by line. run_conversions strips an optional --, has the scales
 * checked, then passes each value through Conversions, which buffers results and sends refusals to
 * standard error. A failed write is remembered by Results and ends the loops. finish must come
 * last, as it writes what is still buffered and yields the exit status.
 */
#include "native/convert_mode.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "converter/command_conversion.hpp"
#include "runtime/arithmetic.hpp"
#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// No line feed here: say adds it.
constexpr std::string_view hint = "; try 'kx590 --help'";
constexpr std::size_t output_buffer_bytes = 64 * 1024;
constexpr std::size_t input_chunk_bytes = 64 * 1024;
// A value echoed in an error line is cut short after this many bytes.
constexpr std::size_t echoed_bytes = 60;
// More than any value may have: a longer line is refused, and only this much of it is kept.
constexpr std::size_t kept_line_bytes = 256;

void say(ConversionStreams& streams, std::string_view line) {
    streams.write_error("kx590: " + std::string(line) + "\n");
}

std::string echoed(std::string_view value) { return "'" + printable(value, echoed_bytes) + "'"; }

// Results gathered and written in few calls; a failed write is kept, and ends the run.
class Results {
public:
    explicit Results(ConversionStreams& streams) : streams_(streams) {}
    void add(std::string_view text) {
        buffer_ += text;
        buffer_ += '\n';
        // The size is a trigger, not a cap: the result that reaches it goes out with the rest.
        if (buffer_.size() >= output_buffer_bytes) flush();
    }
    bool flush() {
        if (!failed_ && !buffer_.empty() && !streams_.write_output(buffer_)) {
            failed_ = true;
            error_ = streams_.failure();
        }
        // Emptied after a failure too: nothing more is written from then on, so the first reason
        // is kept and the buffer cannot pile up.
        buffer_.clear();
        return !failed_;
    }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    ConversionStreams& streams_;
    std::string buffer_;
    bool failed_ = false;
    std::string error_;
};

class Conversions {
public:
    Conversions(int number, const Arithmetic& arithmetic, ConversionStreams& streams)
        : number_(number), arithmetic_(arithmetic), streams_(streams), results_(streams) {}

    // `line` is 0 for a value from the command line.
    void convert(std::string_view value, std::size_t line, bool overlong = false) {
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
        say(streams_, where + echoed(value) + ": " + std::string(fault_reason(result.fault)));
    }

    bool stopped() const { return results_.failed(); }

    int finish() {
        results_.flush();
        // A failed write outranks refused values: the status is 2, not 1.
        if (results_.failed()) {
            say(streams_, "cannot write to standard output: " + results_.error());
            return 2;
        }
        return refused_ ? 1 : 0;
    }

private:
    int number_;
    const Arithmetic& arithmetic_;
    ConversionStreams& streams_;
    Results results_;
    bool refused_ = false;
};

bool blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// One value a line, LF or CR LF; blank lines skipped but counted. False when reading failed.
bool convert_standard_input(Conversions& conversions, ConversionStreams& streams) {
    std::string chunk(input_chunk_bytes, '\0');
    std::string partial;  // the start of a line that the chunk cut
    bool overlong = false;
    std::size_t line = 0;
    auto end_line = [&](std::string_view text) {
        ++line;
        // A line that lies within one chunk stays a view into it; one cut by the end of a chunk is
        // joined in partial first.
        if (!partial.empty() || overlong) {
            if (!overlong) {
                partial += text;
                overlong = partial.size() > kept_line_bytes;
            }
            text = partial;
        }
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // An overlong line is refused even when its kept part is blank. text may view partial, so
        // partial is cleared only after the call.
        if (overlong || !blank_line(text)) conversions.convert(text, line, overlong);
        partial.clear();
        overlong = false;
    };
    for (;;) {
        const std::optional<std::size_t> n = streams.read_input(chunk.data(), chunk.size());
        if (!n) return false;
        if (*n == 0) break;
        std::string_view bytes(chunk.data(), *n);
        for (std::size_t lf; (lf = bytes.find('\n')) != std::string_view::npos && !conversions.stopped();) {
            end_line(bytes.substr(0, lf));
            bytes.remove_prefix(lf + 1);
        }
        // True, since reading did not fail; finish reports the failed write.
        if (conversions.stopped()) return true;
        if (!overlong) {
            // Takes up to one byte beyond the limit, enough to mark the line overlong: with 200
            // bytes held, at most 57 more make 257, over 256. Later chunks then add nothing until
            // a line feed ends the line.
            partial += bytes.substr(0, kept_line_bytes + 1 - std::min(partial.size(), kept_line_bytes + 1));
            overlong = partial.size() > kept_line_bytes;
        }
    }
    // A last line without a line feed still counts; input that ends in one leaves nothing here and
    // adds no line.
    if (!partial.empty() || overlong) end_line({});
    return true;
}

// Makes == compare the text, not the pointers.
std::string_view argument(const char* a) { return a; }

}  // namespace

int run_conversions(std::span<const char* const> arguments, const Settings& settings, ConversionStreams& streams) {
    // Only a -- right at the start is dropped; a later one is read as a scale or a value.
    if (!arguments.empty() && argument(arguments[0]) == "--") arguments = arguments.subspan(1);
    std::string_view scales[2];
    const std::size_t given = std::min<std::size_t>(arguments.size(), 2);
    for (std::size_t i = 0; i < given; ++i) scales[i] = arguments[i];
    const ConversionRequest request = read_conversion_request(std::span<const std::string_view>(scales, given));
    using Fault = ConversionRequest::Fault;
    switch (request.fault) {
    case Fault::none: break;
    case Fault::missing_scale:
        say(streams, "--convert needs two scales: kx590 --convert FROM TO [VALUE...]" + std::string(hint));
        return 2;
    case Fault::unknown_scale:
        say(streams, echoed(scales[request.culprit]) + " is not a scale: use C, K, F or R (celsius, kelvin, "
            "fahrenheit, reaumur)" + std::string(hint));
        return 2;
    case Fault::same_scale:
        say(streams, echoed(scales[0]) + " and " + echoed(scales[1]) + " are the same scale" + std::string(hint));
        return 2;
    }

    // no87 counts as soon as it holds a value, whatever that is.
    Conversions conversions(request.number, arithmetic_engine(settings.no87.has_value() || !hardware_arithmetic_available()),
                            streams);
    // Needs at least two arguments, so read_conversion_request must report fewer as a fault.
    const auto values = arguments.subspan(2);
    if (!values.empty()) {
        for (const char* value : values) {
            if (conversions.stopped()) break;
            conversions.convert(value, 0);
        }
    } else if (!convert_standard_input(conversions, streams)) {
        // Copied before finish, which uses the same streams. Results so far are still sent out,
        // and the status is 2 whatever finish returns.
        const std::string error = streams.failure();
        conversions.finish();
        say(streams, "cannot read standard input: " + error);
        return 2;
    }
    return conversions.finish();
}

}  // namespace kx590
