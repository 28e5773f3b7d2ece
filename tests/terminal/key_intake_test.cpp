// The key intake every host shares: sequences cut across reads, keys held while the type-ahead
// is full, the Esc deadline, keys decoded by the host, replies, redirected input.
#include "terminal/key_intake.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/pc_keys.hpp"

namespace kx590 {
namespace {

// A type-ahead of `room` places, which the test empties by hand (`taken`).
struct Sink final : KeySink {
    void key_pressed(KeyPress key) override { keys.push_back(key); }
    void input_byte(std::uint8_t byte) override { bytes += static_cast<char>(byte); }
    void input_ended() override { ++ends; }
    bool has_room() const override {
        const int held = (keys_fill ? static_cast<int>(keys.size()) : 0) + static_cast<int>(bytes.size()) - taken;
        return held < room;
    }

    std::string characters() const {
        std::string s;
        for (const KeyPress& k : keys) s += static_cast<char>(k.character);
        return s;
    }

    std::vector<KeyPress> keys;
    std::string bytes;
    int ends = 0;
    int room = 100;
    int taken = 0;
    bool keys_fill = true;  // false: keys only reach the key-press watch
};

TEST(KeyIntake, SequencesCutAcrossReadsAreOneKey) {
    struct Case {
        std::vector<std::string_view> reads;
        std::vector<KeyPress> keys;
    };
    const KeyPress up{KeyKind::stored, 0xE0, pc_scan::up};  // the grey cursor keys
    const Case cases[] = {
        {{"\x1b", "[", "A"}, {up}},
        {{"\x1b[1;", "5C"}, {{KeyKind::stored, 0xE0, pc_scan::ctrl_right}}},
        {{"\xd0", "\xb0"}, {{KeyKind::stored, 160, 33}}},  // a Cyrillic letter in two reads
        {{"a\x1b[", "Ab"}, {{KeyKind::stored, 'a', 0x1E}, up, {KeyKind::stored, 'b', 0x30}}},
    };
    for (const Case& c : cases) {
        KeyIntake intake;
        Sink sink;
        std::int64_t t = 0;
        for (const std::string_view read : c.reads) intake.feed(read, t += 5, sink);
        EXPECT_FALSE(intake.deadline()) << "nothing left pending";
        EXPECT_EQ(sink.keys, c.keys) << c.reads.front();
    }
}

TEST(KeyIntake, KeysWaitWhileTheTypeAheadIsFullThenGoOnInOrder) {
    KeyIntake intake;
    Sink sink;
    sink.room = 2;
    EXPECT_TRUE(intake.feed("abc", 0, sink));
    EXPECT_EQ(sink.characters(), "ab");
    EXPECT_FALSE(intake.wants_keys(sink)) << "no room: the host leaves the rest unread";
    EXPECT_FALSE(intake.feed("d", 1, sink)) << "behind the one waiting, though it would not fit anyway";
    ++sink.taken;
    EXPECT_FALSE(intake.wants_keys(sink)) << "room again, but keys still wait";
    EXPECT_TRUE(intake.deliver(sink));
    EXPECT_EQ(sink.characters(), "abc") << "one place: one key";
    sink.taken = 4;
    EXPECT_TRUE(intake.feed("e", 2, sink)) << "a new key only after those that waited";
    EXPECT_EQ(sink.characters(), "abcde");
    EXPECT_TRUE(intake.wants_keys(sink));
    EXPECT_FALSE(intake.deliver(sink)) << "nothing left";
}

TEST(KeyIntake, LoneEscapeIsAKeyAtItsDeadline) {
    for (const std::int64_t wait : {KeyDecoder::lone_escape_ms, std::int64_t{300}}) {
        KeyIntake intake(wait);
        Sink sink;
        EXPECT_FALSE(intake.feed("\x1b", 1000, sink));
        ASSERT_EQ(intake.deadline(), 1000 + wait);
        EXPECT_FALSE(intake.expire(1000 + wait - 1, sink)) << "not yet";
        EXPECT_TRUE(sink.keys.empty());
        EXPECT_TRUE(intake.expire(1000 + wait, sink));
        EXPECT_EQ(sink.characters(), "\x1b");
        EXPECT_FALSE(intake.deadline());
        EXPECT_FALSE(intake.expire(5000, sink)) << "nothing pending";
    }
    // Expired while the type-ahead is full: the Esc waits with the other keys.
    KeyIntake intake;
    Sink sink;
    sink.room = 0;
    intake.feed("\x1b", 0, sink);
    EXPECT_FALSE(intake.expire(100, sink));
    EXPECT_FALSE(intake.deadline());
    sink.room = 1;
    EXPECT_TRUE(intake.deliver(sink));
    EXPECT_EQ(sink.characters(), "\x1b");
}

TEST(KeyIntake, KeysDecodedByTheHostQueueWithTheOthers) {
    const KeyPress shift{KeyKind::shift_or_ctrl, 0, 0};
    const KeyPress f1{KeyKind::stored, 0, pc_scan::f1};
    {
        // An Esc still waiting came before the key: it is a key of its own, not Alt.
        KeyIntake intake;
        Sink sink;
        intake.feed("\x1b", 0, sink);
        EXPECT_TRUE(intake.press(shift, 10, sink));
        EXPECT_EQ(sink.keys, (std::vector<KeyPress>{{KeyKind::stored, 0x1B, 0x01}, shift}));
        EXPECT_FALSE(intake.deadline());
    }
    {
        KeyIntake intake;
        Sink sink;
        sink.room = 1;
        intake.feed("ab", 0, sink);
        EXPECT_FALSE(intake.press(f1, 1, sink)) << "behind the key that waits";
        sink.taken = 1;
        intake.deliver(sink);
        sink.taken = 2;
        intake.deliver(sink);
        EXPECT_EQ(sink.keys, (std::vector<KeyPress>{{KeyKind::stored, 'a', 0x1E}, {KeyKind::stored, 'b', 0x30}, f1}));
    }
}

TEST(KeyIntake, RepliesAreHandedOutAndNeverKeys) {
    KeyIntake intake;
    Sink sink;
    intake.feed("\x1b[?1", 0, sink);
    intake.feed("u\x1b[?2026;2$yx\x1b[?62;", 1, sink);
    EXPECT_EQ(intake.take_replies(), (std::vector<TerminalReply>{{TerminalReply::Kind::keyboard_flags, 1, 0},
                                                                  {TerminalReply::Kind::mode_report, 2026, 2}}));
    intake.feed("22c", 2, sink);
    EXPECT_EQ(intake.take_replies(), (std::vector<TerminalReply>{{TerminalReply::Kind::device_attributes, 62, 0}}));
    EXPECT_TRUE(intake.take_replies().empty()) << "each handed out once";
    EXPECT_EQ(sink.characters(), "x");
    // The host turns the protocol on once the terminal has it.
    intake.set_keyboard_protocol(true);
    intake.feed("\x1b[98u", 3, sink);
    EXPECT_EQ(sink.characters(), "xb");
}

TEST(KeyIntake, RedirectedInputWaitsForRoomAndEndsOnce) {
    // Keys from the terminal take no room: they only reach the key-press watch.
    KeyIntake intake(KeyDecoder::lone_escape_ms, false);
    Sink sink;
    sink.keys_fill = false;
    sink.room = 0;
    EXPECT_TRUE(intake.feed("k", 0, sink));
    EXPECT_TRUE(intake.wants_keys(sink));
    EXPECT_FALSE(intake.wants_input(sink));
    EXPECT_FALSE(intake.feed_input("1\xd0", sink));
    intake.feed_input("\xb0\xd0", sink);  // a Cyrillic letter whole, then half one that never ends
    intake.end_input();
    EXPECT_TRUE(intake.input_ended());
    EXPECT_FALSE(intake.wants_input(sink)) << "ended";
    sink.room = 2;
    EXPECT_TRUE(intake.deliver(sink));
    EXPECT_EQ(sink.bytes, "1\xa0");
    EXPECT_EQ(sink.ends, 0) << "not before every byte went";
    sink.taken = 2;
    EXPECT_TRUE(intake.deliver(sink));
    EXPECT_EQ(sink.bytes, "1\xa0\xd0");
    EXPECT_EQ(sink.ends, 1);
    intake.end_input();
    EXPECT_FALSE(intake.deliver(sink));
    EXPECT_EQ(sink.ends, 1) << "told once";
    EXPECT_EQ(sink.characters(), "k");
}

}  // namespace
}  // namespace kx590
