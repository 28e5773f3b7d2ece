// kx590 --convert as a whole: its arguments, then standard input cut into reads anywhere.
// Statuses are 0, 1 or 2; every input line or value gives one whole output line (empty for a
// blank or refused one, a refusal on standard error with its line number for each refused one);
// no line with a blank inside is ever converted; the results of the lines ended so far are
// written before each read; where the reads cut changes nothing; an end signal leaves a
// prefix of whole lines.
//
// Input: a byte of choices (--tab, "--" before the scales or before the values, values from
// the arguments, where an end signal comes), two bytes for the length of the reads, a byte for
// each scale, then the values (split at NUL bytes) or standard input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "native/convert_mode.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

std::size_t count(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

class FuzzStreams final : public ConversionStreams {
public:
    FuzzStreams(std::string_view input, std::size_t read_size, std::size_t end_at_read)
        : input_(input), read_size_(read_size), end_at_read_(end_at_read) {}

    std::optional<std::size_t> read_input(char* buffer, std::size_t size) override {
        lines_before_read.push_back(lines_);
        given_before_read.push_back(given_);
        if (++reads_ == end_at_read_) ending_ = true;
        if (ending_) return 0;
        const std::size_t n = std::min({size, read_size_, input_.size() - given_});
        input_.copy(buffer, n, given_);
        given_ += n;
        return n;
    }
    bool write_output(std::string_view bytes) override {
        out += bytes;
        lines_ += count(bytes, '\n');
        return true;
    }
    void write_error(std::string_view bytes) override { err += bytes; }
    std::string failure() const override { return "failed"; }
    bool ending() const override { return ending_; }

    std::string out, err;
    std::vector<std::size_t> lines_before_read;  // output lines written before each read
    std::vector<std::size_t> given_before_read;

private:
    std::size_t lines_ = 0;
    std::string_view input_;
    std::size_t read_size_;
    std::size_t end_at_read_;
    std::size_t given_ = 0;
    std::size_t reads_ = 0;
    bool ending_ = false;
};

struct Outcome {
    int status;
    std::string out, err;
    std::vector<std::size_t> lines_before_read;
    std::vector<std::size_t> given_before_read;
};

Outcome run(const std::vector<std::string>& arguments, std::string_view input, std::size_t read_size,
            std::size_t end_at_read = 0) {
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    FuzzStreams streams(input, read_size, end_at_read);
    const int status = run_conversions(pointers, Settings{}, streams);
    return {status, streams.out, streams.err, streams.lines_before_read, streams.given_before_read};
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Line ends in the first n bytes, for every n: a CR counts at once, the LF of a CR LF not again.
std::vector<std::size_t> ends_before(std::string_view text) {
    std::vector<std::size_t> ends(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        ends[i + 1] = ends[i] + (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')));
    return ends;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Blanks between other characters: two fields, never one number.
bool blanks_inside(std::string_view value) {
    const std::size_t first = value.find_first_not_of(" \t\r\n"), last = value.find_last_not_of(" \t\r\n");
    return first != std::string_view::npos && value.substr(first, last - first + 1).find_first_of(" \t\r\n") != std::string_view::npos;
}

std::vector<std::string_view> output_lines(std::string_view out) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string_view::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    return lines;
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    static const char* const names[] = {"C", "K", "F", "R", "celsius", ("R\xC3\x89" "AUMUR"), "x", ""};
    fuzz::Bytes in(data, size);
    const std::uint8_t choice = in.byte();
    const std::size_t read_size = 1 + in.byte() % 64 * (in.byte() % 4 == 0 ? 1024 : 1);
    const bool tab = choice & 1, dashes = choice & 2, from_arguments = choice & 4;
    const std::size_t end_at_read = (choice >> 3 & 3) == 3 ? 2 + in.byte() % 8 : 0;
    std::vector<std::string> arguments;
    if (tab) arguments.push_back("--tab");
    if (choice & 32) arguments.push_back("--");
    arguments.push_back(names[in.byte() % std::size(names)]);
    arguments.push_back(names[in.byte() % std::size(names)]);
    if (dashes) arguments.push_back("--");
    const std::string_view rest = in.rest();
    std::vector<std::string> values;
    if (from_arguments) {
        for (std::size_t at = 0, end;; at = end + 1) {
            end = std::min(rest.find('\0', at), rest.size());
            values.emplace_back(rest.substr(at, end - at));
            if (end == rest.size()) break;
        }
        arguments.insert(arguments.end(), values.begin(), values.end());
    }
    const std::string_view input = from_arguments ? std::string_view() : rest;
    const std::string detail = "input '" + fuzz::escaped(rest) + "', reads of " + std::to_string(read_size);

    const Outcome o = run(arguments, input, read_size);
    FUZZ_CHECK(o.status >= 0 && o.status <= 2, detail);
    FUZZ_CHECK(o.out.empty() || o.out.back() == '\n', "a cut line: " + detail);
    if (o.status == 2) {
        FUZZ_CHECK(o.out.empty() && count(o.err, '\n') == 1, "wrong scales, yet '" + fuzz::escaped(o.out) + "'; " + detail);
        return 0;
    }
    // Where the reads cut changes nothing.
    const Outcome whole = run(arguments, input, input.size() + 1);
    FUZZ_CHECK(whole.out == o.out && whole.err == o.err && whole.status == o.status,
               "'" + fuzz::escaped(whole.out) + "' in one read, '" + fuzz::escaped(o.out) + "' in pieces; " + detail);

    const std::vector<std::string_view> out = output_lines(o.out);
    const std::size_t refusals = count(o.err, '\n');
    FUZZ_CHECK((o.status == 1) == (refusals > 0), "status " + std::to_string(o.status) + ", errors " + o.err + detail);
    // A byte-order mark changes the text; the lines are counted on plain text only.
    const auto first = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    const bool plain = from_arguments || (first != 0xEF && first != 0xFE && first != 0xFF);
    if (!plain) return 0;
    std::vector<std::string_view> given;
    if (from_arguments) {
        given.assign(values.begin(), values.end());
        // The driver takes one "--" before the values: ours, or the first value.
        if (!dashes && values.front() == "--") given.erase(given.begin());
        if (given.empty()) return 0;  // nothing but "--": standard input, which is empty here
    } else {
        given = split_lines(input);
    }
    FUZZ_CHECK(out.size() == given.size(), std::to_string(out.size()) + " lines for " + std::to_string(given.size()) + "; " + detail);
    std::size_t refused = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        std::string_view result = out[i];
        if (tab) {
            std::string shown(given[i]);
            std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
            const bool echoed = result.size() > shown.size() && result.substr(0, shown.size()) == shown &&
                                result[shown.size()] == '\t';
            FUZZ_CHECK(echoed || given[i].size() > 256, "line " + std::to_string(i + 1) + " not echoed; " + detail);
            if (!echoed) return 0;
            result.remove_prefix(given[i].size() + 1);
        }
        const bool was_blank = !from_arguments && blank(given[i]);
        FUZZ_CHECK(!blanks_inside(given[i]) || result.empty(), "a value with blanks converted; " + detail);
        FUZZ_CHECK(result.find_first_not_of("-0123456789.E+") == std::string_view::npos, "result '" +
                   fuzz::escaped(result) + "'; " + detail);
        if (result.empty() && !was_blank) ++refused;
        if (was_blank) FUZZ_CHECK(result.empty(), "a blank line gave '" + fuzz::escaped(result) + "'; " + detail);
    }
    FUZZ_CHECK(refused == refusals, std::to_string(refused) + " empty lines, errors " + o.err + detail);
    if (from_arguments) return 0;

    // Before every read: the results of every line ended in what was read before.
    const std::vector<std::size_t> ends = ends_before(input);
    for (std::size_t r = 0; r < o.lines_before_read.size(); ++r)
        FUZZ_CHECK(o.lines_before_read[r] == ends[o.given_before_read[r]],
                   "read " + std::to_string(r + 1) + " waited with results held back; " + detail);
    // An end signal: a prefix of whole lines.
    if (end_at_read) {
        const Outcome ended = run(arguments, input, read_size, end_at_read);
        FUZZ_CHECK(o.out.compare(0, ended.out.size(), ended.out) == 0 && (ended.out.empty() || ended.out.back() == '\n'),
                   "after an end signal '" + fuzz::escaped(ended.out) + "'; " + detail);
    }
    return 0;
}
