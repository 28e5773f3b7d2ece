// Decoder results written as short text, so a failing case shows what came out:
// "97/30" is a stored key (character/scan), other kinds are named, replies are spelled out.
#pragma once

#include <string>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace kx590::test {

inline std::string describe(const KeyPress& key) {
    std::string codes = std::to_string(key.character) + "/" + std::to_string(key.scan);
    switch (key.kind) {
    case KeyKind::stored: return codes;
    case KeyKind::shift_or_ctrl: return "shift_or_ctrl " + codes;
    case KeyKind::alt_or_lock: return "alt_or_lock " + codes;
    case KeyKind::unstored: return "unstored";
    case KeyKind::ctrl_break: return "ctrl_break";
    case KeyKind::ctrl_num_lock: return "ctrl_num_lock";
    case KeyKind::ctrl_print_screen: return "ctrl_print_screen " + codes;
    }
    return "?";
}

inline std::string describe(const TerminalReply& reply) {
    const std::string first = std::to_string(reply.first), second = std::to_string(reply.second);
    switch (reply.kind) {
    case TerminalReply::Kind::keyboard_flags: return "flags " + first;
    case TerminalReply::Kind::device_attributes: return "attributes " + first;
    case TerminalReply::Kind::cursor_style: return "cursor style " + first;
    case TerminalReply::Kind::mode_report: return "mode " + first + "=" + second;
    case TerminalReply::Kind::cursor_position: return "position " + first + "," + second;
    }
    return "?";
}

inline std::string describe(const std::vector<DecodedInput>& inputs) {
    std::string text;
    for (const auto& input : inputs) {
        if (!text.empty()) text += ' ';
        text += std::visit([](const auto& x) { return describe(x); }, input);
    }
    return text;
}

// All bytes in one read, then whatever is pending taken as it stands.
inline std::string decode(std::string_view bytes, bool protocol = false) {
    KeyDecoder decoder;
    decoder.set_keyboard_protocol(protocol);
    std::vector<DecodedInput> out;
    decoder.feed(bytes, 0, out);
    if (const auto due = decoder.deadline()) decoder.expire(*due, out);
    return describe(out);
}

// The same bytes in reads of the given sizes, 1 ms apart; the rest in one read.
inline std::string decode_in_pieces(std::string_view bytes, const std::vector<std::size_t>& sizes,
                                    bool protocol = false) {
    KeyDecoder decoder;
    decoder.set_keyboard_protocol(protocol);
    std::vector<DecodedInput> out;
    std::int64_t now = 0;
    for (const std::size_t size : sizes) {
        const std::size_t n = std::min(size, bytes.size());
        decoder.feed(bytes.substr(0, n), now++, out);
        bytes.remove_prefix(n);
    }
    decoder.feed(bytes, now, out);
    if (const auto due = decoder.deadline()) decoder.expire(*due, out);
    return describe(out);
}

struct DecoderCase {
    std::string_view bytes;
    std::string_view keys;
    std::string_view why;
};

}  // namespace kx590::test
