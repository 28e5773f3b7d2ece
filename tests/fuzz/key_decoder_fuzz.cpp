// The key decoder on any terminal bytes: the same keys however the bytes are split into reads,
// only keys the PC keyboard BIOS can store, nothing held past its deadline, and a known key
// decoded right after whatever came before.
//
// Input: one byte of settings (bit 0: keyboard protocol on; the rest seeds the read sizes and
// the times between reads), then the terminal bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "terminal/key_decoder.hpp"
#include "console/pc_scan_codes.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace kx590 {
namespace {

constexpr std::size_t kinds = 7;

std::size_t key_index(KeyPress key) {
    return static_cast<std::size_t>(key.kind) * 65536 + key.character * 256u + key.scan;
}

// Every event the keyboard BIOS can make of a key going down: each physical key in every
// shift state, with every character a layout can give it; and any character with scan code 0,
// as Alt with keypad digits types it.
const std::vector<bool>& bios_events() {
    static const std::vector<bool> events = [] {
        std::vector<bool> all(kinds * 65536, false);
        for (int make = 0; make < 256; ++make)
            for (const bool grey : {false, true})
                for (int bits = 0; bits < 16; ++bits) {
                    const PcModifiers mods{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
                    const PcKey key{static_cast<std::uint8_t>(make), grey};
                    for (const bool digit : {false, true}) all[key_index(bios_key(key, mods, -1, digit))] = true;
                    for (int typed = 1; typed < 256; ++typed) all[key_index(bios_key(key, mods, typed))] = true;
                }
        for (int c = 1; c < 256; ++c) all[key_index({KeyKind::stored, static_cast<std::uint8_t>(c), 0})] = true;
        return all;
    }();
    return events;
}

std::string describe(const std::vector<DecodedInput>& out) {
    std::string text;
    for (const DecodedInput& input : out) {
        if (const auto* key = std::get_if<KeyPress>(&input))
            text += std::to_string(static_cast<int>(key->kind)) + ":" + std::to_string(key->character) + "/" +
                    std::to_string(key->scan) + " ";
        else
            text += "reply ";
    }
    return text;
}

void check_events(const std::vector<DecodedInput>& out, std::string_view bytes) {
    const auto& valid = bios_events();
    for (const DecodedInput& input : out)
        if (const auto* key = std::get_if<KeyPress>(&input)) {
            FUZZ_CHECK(static_cast<std::size_t>(key->kind) < kinds && valid[key_index(*key)],
                       "no PC key gives " + describe({input}) + " from " + fuzz::escaped(bytes));
        }
}

// A small generator for the read sizes and times, seeded by the input.
struct Split {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
};

// All bytes in one read, the pending sequence then taken as it stands.
std::vector<DecodedInput> decode_whole(bool protocol, std::string_view bytes) {
    KeyDecoder decoder;
    decoder.set_keyboard_protocol(protocol);
    std::vector<DecodedInput> out;
    decoder.feed(bytes, 0, out);
    decoder.expire(KeyDecoder::sequence_ms, out);
    return out;
}

}  // namespace
}  // namespace kx590

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kx590;
    fuzz::Bytes in(data, size);
    const std::uint8_t settings = in.byte();
    const bool protocol = (settings & 1) != 0;
    const std::string_view bytes = in.rest();

    const std::vector<DecodedInput> whole = decode_whole(protocol, bytes);
    check_events(whole, bytes);
    FUZZ_CHECK(whole.size() <= 2 * bytes.size() + 2, "too many events from " + fuzz::escaped(bytes));

    // Without ESC every ASCII byte is one key: nothing is swallowed and nothing is made up.
    if (bytes.find('\x1b') == std::string_view::npos &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        FUZZ_CHECK(whole.size() == bytes.size(), describe(whole) + "from " + fuzz::escaped(bytes));
        for (const DecodedInput& input : whole)
            FUZZ_CHECK(std::holds_alternative<KeyPress>(input), "a reply without ESC: " + fuzz::escaped(bytes));
    }

    // The same bytes at the same moment in reads of other sizes give the same events.
    for (const int most : {1, 3, 17}) {
        KeyDecoder decoder;
        decoder.set_keyboard_protocol(protocol);
        std::vector<DecodedInput> out;
        Split split{settings + 7u * static_cast<std::uint32_t>(most)};
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(1 + split.next() % most, bytes.size() - at);
            decoder.feed(bytes.substr(at, n), 0, out);
            at += n;
        }
        decoder.expire(KeyDecoder::sequence_ms, out);
        FUZZ_CHECK(out == whole, "reads of up to " + std::to_string(most) + " bytes give " + describe(out) +
                                     "\none read gives " + describe(whole) + "\nfrom " + fuzz::escaped(bytes));
    }

    // Reads spread out in time: nothing is held longer than a sequence may take, and once the
    // deadline has passed nothing is pending.
    KeyDecoder decoder;
    decoder.set_keyboard_protocol(protocol);
    std::vector<DecodedInput> out;
    Split split{settings * 31u + 1u};
    std::int64_t now = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(1 + split.next() % 8, bytes.size() - at);
        decoder.feed(bytes.substr(at, n), now, out);
        at += n;
        if (const auto due = decoder.deadline()) {
            FUZZ_CHECK(*due > now && *due <= now + KeyDecoder::sequence_ms,
                       "a deadline out of reach after " + fuzz::escaped(bytes.substr(0, at)));
            if (split.next() % 4 == 0) {
                decoder.expire(*due, out);
                FUZZ_CHECK(!decoder.deadline(), "still pending after its deadline: " + fuzz::escaped(bytes.substr(0, at)));
                now = *due;
            }
        }
        const std::uint32_t gap = split.next() % 16;
        now += gap < 12 ? gap : 40 + 500 * (gap - 12);
    }
    check_events(out, bytes);
    if (const auto due = decoder.deadline()) decoder.expire(*due, out);
    FUZZ_CHECK(!decoder.deadline(), "still pending at the end of " + fuzz::escaped(bytes));

    // Whatever came before, the decoder is back on its feet: q and Up read as q and Up.
    out.clear();
    decoder.feed("q\x1b[A", now + KeyDecoder::sequence_ms, out);
    const std::vector<DecodedInput> expected{KeyPress{KeyKind::stored, 'q', 16}, KeyPress{KeyKind::stored, 0xE0, 72}};
    FUZZ_CHECK(out == expected, "q and Up read as " + describe(out) + "after " + fuzz::escaped(bytes));
    return 0;
}
