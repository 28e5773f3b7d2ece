/*
 * Checks that bytes fed to a Utf8Reader come out as code page 866, and that the output table
 * agrees with it the other way round. Input goes through read_all, which gives each case a new
 * reader and flushes it at the end, so no waiting bytes pass from one case to the next. The table
 * test then sends each of the 256 bytes out and back.
 */
#include <gtest/gtest.h>

#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

std::string read_all(const std::vector<std::string_view>& pieces) {
    Utf8Reader reader;
    std::string out;
    // One reader spans the pieces: d0 waits at the end of the first until 9f arrives, and the two
    // become 8f.
    for (const auto piece : pieces) reader.feed(piece, out);
    // Bytes still waiting come out here; without it ab d0 would lose its last byte.
    reader.finish(out);
    return out;
}

struct ReaderCase {
    std::vector<std::string_view> pieces;
    std::string_view cp866;
    std::string_view why;
};

TEST(Utf8Reader, LettersBecomeCodePage866) {
    const ReaderCase cases[] = {
        {{"36.6\r\ny"}, "36.6\r\ny", "ASCII as it stands"},
        {{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}, "\x8f\xe0\xa8\xa2\xa5\xe2", "Привет"},
        {{"\xd1\x91\xe2\x84\x96\xe2\x94\x80\xc2\xb0"}, "\xf1\xfc\xc4\xf8", "ё, №, a box line, °"},
        {{"\xd0", "\x9f", "\xd1\x80"}, "\x8f\xe0", "a letter split between reads"},
        {{"\x8f\xe0\xa8\xa2\xa5\xe2"}, "\x8f\xe0\xa8\xa2\xa5\xe2", "a file in code page 866 reads as it stands"},
        {{"\xe0\xa0\x80"}, "\xe0\xa0\x80", "valid UTF-8 of a sign code page 866 lacks stays as its bytes"},
        {{"\xe2\x82\xac"}, "\xe2\x82\xac", "€ likewise"},
        {{"\xd0"
          "A"},
         "\xd0"
         "A",
         "a lead byte without its continuation"},
        {{"\xc0\x80\xf8\xed\xa0\x80"}, "\xc0\x80\xf8\xed\xa0\x80", "overlong, impossible and surrogate forms"},
        {{"ab\xd0"}, "ab\xd0", "an incomplete tail at the end passes through"},
        {{"\xe2\x94", ""}, "\xe2\x94", "two bytes of three at the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.why));
        EXPECT_EQ(read_all(c.pieces), c.cp866);
    }
}

// Standard output's table: each byte as cp866_to_utf8 gives it, and back to the byte when read.
TEST(Utf8Output, TableHoldsEveryBytesForm) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const Utf8Bytes& entry = cp866_output_utf8[static_cast<std::size_t>(b)];
        const std::string utf8(entry.bytes, entry.size);
        EXPECT_EQ(utf8, cp866_to_utf8(byte, false));
        // The way back needs 256 distinct forms, for two bytes sharing one could not both return.
        EXPECT_EQ(read_all({utf8}), byte);
    }
}

}  // namespace
}  // namespace kx590
