// Whatever a terminal sends, the decoder neither crashes nor hangs, and it keeps decoding.
#include <gtest/gtest.h>

#include <random>

#include "tests/terminal/key_cases.hpp"

namespace kx590::test {
namespace {

// Bytes that start, continue and end sequences come often; any other byte now and then.
std::string random_piece(std::mt19937& rng) {
    // A character's weight is how often it is repeated, four times for Esc. There is no NUL, which
    // would cut the view short; that byte can come from the random branch below.
    static constexpr std::string_view alphabet =
        "\x1b\x1b\x1b\x1b[[[[OOP]\\;;;::~~~uu$^@?><= 0123456789012345ABCDEFGHMPQRSZabcdjkmnpy"
        "\r\n\t\x7f\x07\x18\x08\x01\xd0\xd1\xb0\x8f\xe2\x82\xac\x84\x96\xff\xc0\xf4\x9c";
    std::string piece(1 + rng() % 24, '\0');
    for (char& c : piece)
        c = rng() % 10 < 8 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    return piece;
}

TEST(KeyDecoderFuzz, RandomBytesInRandomPiecesLeaveItUsable) {
    // The seed is fixed and only % is applied to the draws, so each run feeds the same bytes. All
    // rounds share the generator, so an extra draw changes what follows.
    std::mt19937 rng(590);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        KeyDecoder decoder;
        decoder.set_keyboard_protocol(round % 2 == 1);
        std::vector<DecodedInput> out;
        std::int64_t now = 0;
        std::size_t fed = 0;
        for (int i = 0; i < 60; ++i) {
            const std::string piece = random_piece(rng);
            decoder.feed(piece, now, out);
            fed += piece.size();
            // Nothing stays pending longer than a sequence may take.
            if (const auto due = decoder.deadline()) {
                ASSERT_LE(*due - now, KeyDecoder::sequence_ms);
            }
            // One gap in four is 0 to 1499 ms and can pass a deadline; the others, 0 to 4 ms, let
            // pieces join.
            now += rng() % 4 == 0 ? rng() % 1500 : rng() % 5;
            // Often skipped, so that feed itself also meets bytes already overdue.
            if (const auto due = decoder.deadline(); due && rng() % 3 == 0) decoder.expire(*due, out);
        }
        // A bound on repeated output: ten bytes may give 22 results at most.
        ASSERT_LE(out.size(), 2 * fed + 2);
        for (const auto& input : out) {
            const auto* key = std::get_if<KeyPress>(&input);
            if (key && key->kind == KeyKind::stored) {
                ASSERT_FALSE(key->character == 0 && key->scan == 0) << "only Ctrl+Break gives the break code";
            }
        }
        // No deadline lies beyond this time: the last feed was no later than now, and its wait is
        // at most sequence_ms.
        decoder.expire(now + KeyDecoder::sequence_ms, out);
        ASSERT_FALSE(decoder.deadline());
        out.clear();
        decoder.feed("q\x1b[A", now + KeyDecoder::sequence_ms, out);
        EXPECT_EQ(describe(out), "113/16 224/72");
    }
}

TEST(KeyDecoderFuzz, OneHugeReadOfNoise) {
    std::mt19937 rng(866);
    std::string noise;
    while (noise.size() < 200'000) noise += random_piece(rng);
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    decoder.feed(noise, 0, out);
    decoder.expire(KeyDecoder::sequence_ms, out);
    out.clear();
    decoder.feed("\xd0\xb0", KeyDecoder::sequence_ms, out);
    EXPECT_EQ(describe(out), "160/33");
}

TEST(KeyDecoderFuzz, EndlessSequenceBodyIsBounded) {
    // A report that never ends holds input only until its deadline.
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    decoder.feed("\x1bP1$r", 0, out);
    // The clock reaches 9999 / 12 = 833 ms, short of the report's deadline, so all 100,000 bytes
    // belong to the report.
    for (int i = 0; i < 10'000; ++i) decoder.feed("xxxxxxxxxx", i / 12, out);
    decoder.expire(KeyDecoder::sequence_ms, out);
    EXPECT_EQ(describe(out), "");
    decoder.feed("a", KeyDecoder::sequence_ms, out);
    EXPECT_EQ(describe(out), "97/30");
}

}  // namespace
}  // namespace kx590::test
