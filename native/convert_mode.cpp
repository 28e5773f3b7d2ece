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

constexpr std::string_view hint = "; try 'kx590 --help'";
constexpr std::size_t input_chunk_bytes = 64 * 1024;
// Written at the end of each read's lines; sooner only when a read's results grow past this
// (--tab doubles them), so that a chunk read is one write.
constexpr std::size_t output_buffer_bytes = 4 * input_chunk_bytes;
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
    // One output line: `echo` and a tab before it when echoing.
    void add(std::optional<std::string_view> echo, std::string_view text) {
        if (echo) {
            // A tab or line end of a value from the arguments would shift the columns.
            const std::size_t at = buffer_.size();
            buffer_ += *echo;
            for (std::size_t i = at; i < buffer_.size(); ++i)
                if (buffer_[i] == '\t' || buffer_[i] == '\n' || buffer_[i] == '\r') buffer_[i] = ' ';
            buffer_ += '\t';
        }
        buffer_ += text;
        buffer_ += '\n';
        if (buffer_.size() >= output_buffer_bytes) flush();
    }
    bool flush() {
        if (!failed_ && !buffer_.empty() && !streams_.write_output(buffer_)) {
            failed_ = true;
            error_ = streams_.failure();
        }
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

bool blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

class Conversions {
public:
    Conversions(int number, bool echo, const Arithmetic& arithmetic, ConversionStreams& streams)
        : number_(number), echo_(echo), arithmetic_(arithmetic), streams_(streams), results_(streams) {}

    // `line` is 0 for a value from the command line. Every value gives one output line, empty
    // when it is refused.
    void convert(std::string_view value, std::size_t line, bool overlong = false) {
        // Only so much of a line is kept however the reads cut it, and only that is echoed.
        const std::optional<std::string_view> echo = echo_ ? std::optional(value.substr(0, kept_line_bytes)) : std::nullopt;
        CommandResult result =
            overlong ? CommandResult{ValueFault::too_long, {}} : convert_value(arithmetic_, number_, value);
        results_.add(echo, result.text);
        if (result.fault == ValueFault::none) return;
        refused_ = true;
        // What was converted before this value comes first where both streams go to one place.
        results_.flush();
        const std::string where = line > 0 ? "line " + std::to_string(line) + ": " : "";
        say(streams_, where + echoed(value) + ": " + std::string(fault_reason(result.fault)));
    }

    // An input line of blanks: an empty output line, so the output stays beside the input.
    void blank(std::string_view text) {
        results_.add(echo_ ? std::optional(text.substr(0, kept_line_bytes)) : std::nullopt, {});
    }

    bool stopped() const { return results_.failed() || streams_.ending(); }
    void flush() { results_.flush(); }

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
    bool echo_;
    const Arithmetic& arithmetic_;
    ConversionStreams& streams_;
    Results results_;
    bool refused_ = false;
};

// Standard input as UTF-8: a UTF-8 byte-order mark dropped, UTF-16 with its byte-order mark
// turned into UTF-8, anything else passed on as it is. Reads may cut anywhere.
class InputText {
public:
    // The text of `bytes`, in `bytes` itself when nothing is to be turned, else in a buffer.
    std::string_view decode(std::string_view bytes) {
        if (form_ == Form::undecided) {
            held_ += bytes;
            if (!decide(false)) return {};
            bytes = held_;
        }
        if (form_ == Form::utf8) return bytes;
        out_.clear();
        for (const char c : bytes) take_byte(static_cast<unsigned char>(c));
        return out_;
    }
    // What is left at the end of input: a prefix of a byte-order mark, half a character.
    std::string_view finish() {
        out_.clear();
        if (form_ == Form::undecided) {
            decide(true);
            if (form_ == Form::utf8) return held_;
            for (const char c : held_) take_byte(static_cast<unsigned char>(c));
        }
        if (form_ == Form::utf16le || form_ == Form::utf16be) {
            if (odd_ || high_) out_ += replacement;
            odd_ = false;
            high_ = 0;
        }
        return out_;
    }

private:
    enum class Form : unsigned char { undecided, utf8, utf16le, utf16be };
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";

    // Reads the byte-order mark from `held_` once enough is there to know; true then, with the
    // mark taken out.
    bool decide(bool at_end) {
        static constexpr std::string_view utf8_mark = "\xEF\xBB\xBF", le_mark = "\xFF\xFE", be_mark = "\xFE\xFF";
        for (const std::string_view mark : {utf8_mark, le_mark, be_mark}) {
            if (held_.size() >= mark.size() && held_.compare(0, mark.size(), mark) == 0) {
                form_ = mark == utf8_mark ? Form::utf8 : mark == le_mark ? Form::utf16le : Form::utf16be;
                held_.erase(0, mark.size());
                return true;
            }
            // The start of a mark: wait for the rest, unless the input ended.
            if (!at_end && held_.size() < mark.size() && mark.compare(0, held_.size(), held_) == 0) return false;
        }
        form_ = Form::utf8;
        return true;
    }

    void take_byte(unsigned char b) {
        if (!odd_) {
            first_ = b;
            odd_ = true;
            return;
        }
        odd_ = false;
        const char32_t unit = form_ == Form::utf16le ? (char32_t{b} << 8 | first_) : (char32_t{first_} << 8 | b);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (high_) out_ += replacement;
            high_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high_) {
                append_utf8(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
                high_ = 0;
            } else {
                out_ += replacement;
            }
            return;
        }
        if (high_) out_ += replacement, high_ = 0;
        append_utf8(unit);
    }

    void append_utf8(char32_t c) {
        if (c < 0x80) {
            out_ += static_cast<char>(c);
        } else if (c < 0x800) {
            out_ += static_cast<char>(0xC0 | c >> 6);
            out_ += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out_ += static_cast<char>(0xE0 | c >> 12);
            out_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out_ += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out_ += static_cast<char>(0xF0 | c >> 18);
            out_ += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out_ += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    Form form_ = Form::undecided;
    std::string held_;  // the first bytes, until the byte-order mark is known
    std::string out_;
    bool odd_ = false;
    unsigned char first_ = 0;
    char32_t high_ = 0;  // a high surrogate waiting for its low one
};

// Lines ended by LF, CR LF or CR alone; each goes to the conversions as soon as its end is read.
class InputLines {
public:
    explicit InputLines(Conversions& conversions) : conversions_(conversions) {}

    void take(std::string_view text) {
        if (after_cr_ && !text.empty()) {
            // CR LF is one line end.
            if (text.front() == '\n') text.remove_prefix(1);
            after_cr_ = false;
        }
        while (!text.empty() && !conversions_.stopped()) {
            std::size_t end = 0;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
            if (end == text.size()) {
                keep(text);
                return;
            }
            end_line(text.substr(0, end));
            if (text[end] == '\r') {
                if (end + 1 == text.size()) {
                    after_cr_ = true;
                    return;
                }
                if (text[end + 1] == '\n') ++end;
            }
            text.remove_prefix(end + 1);
        }
    }

    void finish() {
        if (!partial_.empty() || overlong_) end_line({});
    }

private:
    void keep(std::string_view text) {
        // What is not kept still tells whether the line is all blanks.
        blanks_only_ = blanks_only_ && blank_line(text);
        if (overlong_) return;
        partial_ += text.substr(0, kept_line_bytes + 1 - std::min(partial_.size(), kept_line_bytes + 1));
        overlong_ = partial_.size() > kept_line_bytes;
    }

    void end_line(std::string_view text) {
        ++line_;
        if (!partial_.empty() || overlong_) {
            keep(text);
            text = partial_;
        }
        // A line of blanks is a blank line however long, and however the reads cut it.
        if (overlong_ ? !blanks_only_ : !blank_line(text))
            conversions_.convert(text, line_, overlong_);
        else
            conversions_.blank(text);
        partial_.clear();
        overlong_ = false;
        blanks_only_ = true;
    }

    Conversions& conversions_;
    std::string partial_;  // the start of a line that a read cut
    bool overlong_ = false;
    bool blanks_only_ = true;  // every byte of the line so far a blank or a tab
    bool after_cr_ = false;  // the last line ended with a CR that may be half of a CR LF
    std::size_t line_ = 0;
};

// Every line of standard input; what each read gave is written before the next read. False
// when reading failed.
bool convert_standard_input(Conversions& conversions, ConversionStreams& streams) {
    std::string chunk(input_chunk_bytes, '\0');
    InputText text;
    InputLines lines(conversions);
    for (;;) {
        conversions.flush();
        if (conversions.stopped()) return true;
        const std::optional<std::size_t> n = streams.read_input(chunk.data(), chunk.size());
        if (!n) return false;
        if (*n == 0) break;
        lines.take(text.decode(std::string_view(chunk.data(), *n)));
    }
    // At an end signal the line not yet ended is no whole line.
    if (streams.ending()) return true;
    lines.take(text.finish());
    lines.finish();
    return true;
}

// Makes == compare the text, not the pointers.
std::string_view argument(const char* a) { return a; }

}  // namespace

int run_conversions(std::span<const char* const> arguments, const Settings& settings, ConversionStreams& streams) {
    // Options before the scales, "--" ending them.
    bool echo = false;
    while (!arguments.empty()) {
        const std::string_view a = arguments[0];
        if (a == "--") {
            arguments = arguments.subspan(1);
            break;
        }
        if (a == "--tab" || a == "-t") {
            echo = true;
        } else if (a.starts_with("--") && a.size() > 2) {
            say(streams, "unknown option " + echoed(a) + " of --convert" + std::string(hint));
            return 2;
        } else {
            break;
        }
        arguments = arguments.subspan(1);
    }
    std::string_view scales[2];
    const std::size_t given = std::min<std::size_t>(arguments.size(), 2);
    for (std::size_t i = 0; i < given; ++i) scales[i] = arguments[i];
    const ConversionRequest request = read_conversion_request(std::span<const std::string_view>(scales, given));
    using Fault = ConversionRequest::Fault;
    switch (request.fault) {
    case Fault::none: break;
    case Fault::missing_scale:
        say(streams, "--convert needs two scales: kx590 --convert [--tab] FROM TO [VALUE...]" + std::string(hint));
        return 2;
    case Fault::unknown_scale:
        say(streams, echoed(scales[request.culprit]) + " is not a scale: use C, K, F or R (celsius, kelvin, "
            "fahrenheit, reaumur)" + std::string(hint));
        return 2;
    case Fault::same_scale:
        say(streams, echoed(scales[0]) + " and " + echoed(scales[1]) + " are the same scale" + std::string(hint));
        return 2;
    }

    Conversions conversions(request.number, echo,
                            arithmetic_engine(settings.no87.has_value() || !hardware_arithmetic_available()), streams);
    auto values = arguments.subspan(2);
    // "--" may stand before the first value too, the habit before negative numbers.
    if (!values.empty() && argument(values[0]) == "--") values = values.subspan(1);
    if (!values.empty()) {
        for (const char* value : values) {
            if (conversions.stopped()) break;
            conversions.convert(value, 0);
        }
    } else if (!convert_standard_input(conversions, streams)) {
        const std::string error = streams.failure();
        conversions.finish();
        say(streams, "cannot read standard input: " + error);
        return 2;
    }
    return conversions.finish();
}

}  // namespace kx590
