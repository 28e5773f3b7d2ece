// The --convert driver over streams the test holds: one output line per input line, the line
// ends and byte-order marks of every platform, a value's results written before the next read,
// and whole lines only at an end signal.
#include "native/convert_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kx590 {
namespace {

// Standard input given as the reads that return it; every read and write in one log.
class ScriptedStreams final : public ConversionStreams {
public:
    explicit ScriptedStreams(std::vector<std::string> reads) : reads_(std::move(reads)) {}

    std::optional<std::size_t> read_input(char* buffer, std::size_t size) override {
        log += "<read>";
        if (end_after_ && next_ == *end_after_) ending_ = true;
        if (ending_ || next_ == reads_.size()) return 0;
        std::string& piece = reads_[next_];
        const std::size_t n = std::min(size, piece.size());
        piece.copy(buffer, n);
        piece.erase(0, n);
        if (piece.empty()) ++next_;
        return n;
    }
    bool write_output(std::string_view bytes) override {
        out += bytes;
        log += bytes;
        ++writes;
        return true;
    }
    void write_error(std::string_view bytes) override { err += bytes; }
    std::string failure() const override { return "failed"; }
    bool ending() const override { return ending_; }

    // An end signal comes during the read after `reads` reads.
    void end_after(std::size_t reads) { end_after_ = reads; }

    std::string out, err, log;
    int writes = 0;

private:
    std::vector<std::string> reads_;
    std::size_t next_ = 0;
    std::optional<std::size_t> end_after_;
    bool ending_ = false;
};

struct Converted {
    int status;
    std::string out, err;
};

Converted convert(std::vector<std::string> arguments, std::vector<std::string> reads = {}) {
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    ScriptedStreams streams(std::move(reads));
    const int status = run_conversions(pointers, Settings{}, streams);
    return {status, streams.out, streams.err};
}

std::string utf16(std::string_view ascii, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        bytes += little_endian ? c : '\0';
        bytes += little_endian ? '\0' : c;
    }
    return bytes;
}

TEST(ConvertMode, EachInputLineGivesOneOutputLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"C", "K"}, "0\n36.6\n", "273.16\n309.76\n", 0, ""},
        {{"C", "K"}, "0\n\n  \n100", "273.16\n\n\n373.16\n", 0, ""},             // blank lines stay lines
        {{"C", "K"}, "0\nx\n100\n", "273.16\n\n373.16\n", 1, "kx590: line 2: 'x': not a number\n"},
        {{"C", "K"}, "10 20\n", "\n", 1, "kx590: line 1: '10 20': more than one value (a blank between them)\n"},
        {{"C", "K"}, "2024\t21.5\n", "\n", 1, "kx590: line 1: '2024\\x0921.5': more than one value (a blank between them)\n"},
        {{"C", "K"}, "-3 2\n", "\n", 1, "kx590: line 1: '-3 2': more than one value (a blank between them)\n"},
        {{"C", "K"}, "10\r20\r30\r", "283.16\n293.16\n303.16\n", 0, ""},        // CR alone ends a line
        {{"C", "K"}, "10\r\n\r\n20\r\n", "283.16\n\n293.16\n", 0, ""},           // CR LF is one end
        {{"C", "K"}, "10\r\r\n20", "283.16\n\n293.16\n", 0, ""},                 // CR, then CR LF
        {{"C", "K"}, "\xEF\xBB\xBF" "36.6\n", "309.76\n", 0, ""},                // UTF-8 byte-order mark
        {{"C", "K"}, "\xEF\xBB" "36.6\n", "\n", 1, "kx590: line 1: '\\xEF\\xBB36.6': not a number\n"},
        {{"C", "K"}, utf16("36.6\r\n-40\n", true), "309.76\n233.16\n", 0, ""},
        {{"C", "K"}, utf16("36.6\r\n-40", false), "309.76\n233.16\n", 0, ""},
        {{"C", "K"}, "\"36.6\"x\n", "\n", 1, "kx590: line 1: '\"36.6\"x': characters after the closing quote\n"},
        {{"RÉAUMUR", "C"}, "80\n", "100\n", 0, ""},
        {{"C", "F", "--", "-40"}, "", "-40\n", 0, ""},
        {{"--", "C", "F", "--", "-40", "36.6"}, "", "-40\n97.88\n", 0, ""},
        {{"C", "F", "--"}, "-40\n", "-40\n", 0, ""},                              // "--" alone: standard input
        {{"C", "F", "36.6", "", "x"}, "", "97.88\n\n\n", 1,
         "kx590: '': not a number\nkx590: 'x': not a number\n"},
        {{"--tab", "C", "K"}, "36.6\n\nx\n 0 \r\n", "36.6\t309.76\n\t\nx\t\n 0 \t273.16\n", 1,
         "kx590: line 3: 'x': not a number\n"},
        {{"-t", "--", "C", "F", "36.6", "-40"}, "", "36.6\t97.88\n-40\t-40\n", 0, ""},
        {{"--tabs", "C", "F"}, "", "", 2, "kx590: unknown option '--tabs' of --convert; try 'kx590 --help'\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.arguments) name += a + " ";
        SCOPED_TRACE(name + "'" + c.input + "'");
        std::vector<std::string> arguments{c.arguments};
        const Converted whole = convert(arguments, {c.input});
        EXPECT_EQ(whole.out, c.out);
        EXPECT_EQ(whole.status, c.status);
        EXPECT_EQ(whole.err, c.err);
        // The same with every byte its own read: where a read cuts changes nothing.
        std::vector<std::string> bytes;
        for (const char b : c.input) bytes.emplace_back(1, b);
        const Converted cut = convert(arguments, bytes);
        EXPECT_EQ(cut.out, c.out);
        EXPECT_EQ(cut.status, c.status);
    }
}

TEST(ConvertMode, WhatAReadGaveIsWrittenBeforeTheNextRead) {
    const std::vector<std::string> arguments{"C", "K"};
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    // A typed value in two reads, a CR-ended one whose LF may follow, a line and a half.
    ScriptedStreams streams({"36", ".6\n", "0\r", "\n100\n1", "0\n"});
    EXPECT_EQ(run_conversions(pointers, Settings{}, streams), 0);
    EXPECT_EQ(streams.log, "<read><read>309.76\n<read>273.16\n<read>373.16\n<read>283.16\n<read>");
    // One write for each read that ended lines, however many it ended.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "100\n";
    ScriptedStreams bulk({many, many});
    EXPECT_EQ(run_conversions(pointers, Settings{}, bulk), 0);
    EXPECT_EQ(bulk.writes, 2);
}

TEST(ConvertMode, AnEndSignalWritesTheWholeLinesAndNoMore) {
    const std::vector<std::string> arguments{"C", "K"};
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    ScriptedStreams streams({"0\n36.6\n10", "0\n"});
    streams.end_after(1);
    run_conversions(pointers, Settings{}, streams);
    EXPECT_EQ(streams.out, "273.16\n309.76\n") << "the cut line '10' is no value";
}

TEST(ConvertMode, TextOfOtherFormsAndOddCuts) {
    // Half a UTF-16 character at the end, an unpaired surrogate: replacement characters, which
    // are no number.
    const Converted odd = convert({"C", "K"}, {std::string("\xFF\xFE" "1\0\n\0" "2", 7)});
    EXPECT_EQ(odd.out, "274.16\n\n");
    EXPECT_EQ(odd.status, 1);
    const Converted lone = convert({"C", "K"}, {std::string("\xFF\xFE\x00\xD8" "5\0", 6)});
    EXPECT_EQ(lone.err, "kx590: line 1: '\xEF\xBF\xBD" "5': not a number\n");
    // A byte-order mark's first byte alone is text.
    EXPECT_EQ(convert({"C", "K"}, {"\xFF"}).err, "kx590: line 1: '\\xFF': not a number\n");
    // Lines longer than a value may be, across reads: refused, the next line converted.
    const Converted longer = convert({"C", "K"}, {std::string(200, '1'), std::string(200, '1') + "\n0\n"});
    EXPECT_EQ(longer.out, "\n273.16\n");
    EXPECT_NE(longer.err.find("line 1: '1111"), std::string::npos) << longer.err;
    EXPECT_NE(longer.err.find("longer than the 255 characters"), std::string::npos) << longer.err;
    // A line of blanks is blank however long: in one read or cut, ended or the last.
    const struct {
        std::vector<std::string> reads;
        std::string out;
    } blank_lines[] = {
        {{std::string(300, ' ') + "\n0\n"}, "\n273.16\n"},
        {{std::string(200, ' '), " \t" + std::string(200, ' ') + "\n0"}, "\n273.16\n"},
        {{"0\n" + std::string(300, ' ')}, "273.16\n\n"},
    };
    for (const auto& c : blank_lines) {
        const Converted blanks = convert({"C", "K"}, c.reads);
        EXPECT_EQ(blanks.out, c.out);
        EXPECT_EQ(blanks.err, "");
        EXPECT_EQ(blanks.status, 0);
    }
}

}  // namespace
}  // namespace kx590
