// Temporary: a trivial key decoder so the host links until the real one lands.
#include <optional>
#include <string>

#include "console/code_page.hpp"
#include "platform/key_decoder.hpp"

namespace kx590 {
namespace {

// Bytes not yet decoded, carried from one feed to the next. This buffer, its start time and the
// mode flag live at namespace scope, so every KeyDecoder object works on the same ones.
std::string buffer;
std::int64_t started = 0;
bool kitty = false;

// The high bits of a lead byte give the length of its character: 0xD0 & 0xE0 is 0xC0, so two
// bytes. Continuation bytes (0x80 to 0xBF) and 0xF8 upwards match no pattern and give nothing.
std::optional<std::size_t> utf8_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return std::nullopt;
}

// Takes one whole character, of the length utf8_length gave for its first byte. D0 90: 0xD0 & 0x1F
// is 0x10, moved up six bits is 0x400, and the low bits of 0x90 make it 0x410.
char32_t utf8_decode(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    char32_t c = s.size() == 1 ? b0 : s.size() == 2 ? (b0 & 0x1F) : s.size() == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

KeyPress extended(std::uint8_t scan) { return {KeyKind::stored, 0xE0, scan}; }

// Takes the text after the introducer, final byte included; it must hold at least that byte, which
// selects the key or reply. A sequence that no branch matches adds nothing to the output.
void csi(std::string_view body, std::vector<DecodedInput>& out) {
    const char final = body.back();
    const bool priv = !body.empty() && body.front() == '?';
    std::string_view params = body.substr(priv ? 1 : 0, body.size() - (priv ? 1 : 0) - 1);
    int numbers[4] = {0, 0, 0, 0};
    int count = 0;
    for (const char c : params) {
        // "12;40" fills the first two numbers with 12 and 40, and a number left out stays 0. The
        // index stops at 3, inside the array.
        if (c >= '0' && c <= '9') numbers[count] = numbers[count] * 10 + (c - '0');
        else if (c == ';' && count < 3) ++count;
    }
    // The replies marked with '?' are tested first, because a final u without the mark is a key.
    if (priv && final == 'u') out.push_back(TerminalReply{TerminalReply::Kind::keyboard_flags, numbers[0], 0});
    else if (priv && final == 'c') out.push_back(TerminalReply{TerminalReply::Kind::device_attributes, numbers[0], 0});
    else if (priv && final == 'y') out.push_back(TerminalReply{TerminalReply::Kind::mode_report, numbers[0], numbers[1]});
    else if (final == 'R') out.push_back(TerminalReply{TerminalReply::Kind::cursor_position, numbers[0], numbers[1]});
    else if (final == 'A') out.push_back(extended(72));
    else if (final == 'B') out.push_back(extended(80));
    else if (final == 'C') out.push_back(extended(77));
    else if (final == 'D') out.push_back(extended(75));
    else if (final == 'H') out.push_back(extended(71));
    else if (final == 'F') out.push_back(extended(79));
    else if (final == 'u' && kitty && numbers[0] > 0 && numbers[0] < 128)
        out.push_back(KeyPress{KeyKind::stored, static_cast<std::uint8_t>(numbers[0]), 0x39});
    else if (final == '~' && numbers[0] == 2) out.push_back(extended(82));
    else if (final == '~' && numbers[0] == 3) out.push_back(extended(83));
}

}  // namespace

void KeyDecoder::set_keyboard_protocol(bool on) { kitty = on; }

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms, std::vector<DecodedInput>& out) {
    // The loop below moves past each complete item and breaks at the first incomplete one, which
    // then waits at the front of the buffer for more bytes.
    if (buffer.empty()) started = now_ms;
    buffer += bytes;
    std::size_t i = 0;
    while (i < buffer.size()) {
        const auto b = static_cast<unsigned char>(buffer[i]);
        if (b == 0x1B) {
            // An Esc at the end of the input may be the key or the start of a sequence; the next
            // byte or expire settles it.
            if (i + 1 >= buffer.size()) break;
            const char next = buffer[i + 1];
            if (next == '[') {
                std::size_t j = i + 2;
                while (j < buffer.size() && !(buffer[j] >= 0x40 && buffer[j] <= 0x7E)) ++j;
                if (j >= buffer.size()) break;
                // For ESC [ 1 ; 5 R at the start of the buffer, j is 5 and the four bytes "1;5R"
                // are passed on.
                csi(std::string_view(buffer).substr(i + 2, j - i - 1), out);
                i = j + 1;
            } else if (next == 'O') {
                if (i + 2 >= buffer.size()) break;
                const char f = buffer[i + 2];
                // Arrow keys sent as ESC O and a letter use the same letters as the bracketed
                // form, so csi decodes them too.
                if (f >= 'A' && f <= 'D') csi(std::string(1, f), out);
                // P to S are F1 to F4, scan codes 59 to 62.
                if (f >= 'P' && f <= 'S') out.push_back(KeyPress{KeyKind::stored, 0, static_cast<std::uint8_t>(59 + f - 'P')});
                i += 3;
            } else if (next == 'P') {
                const auto end = buffer.find("\x1b\\", i + 2);
                if (end == std::string::npos) break;
                const std::string body = buffer.substr(i + 2, end - i - 2);
                // In "1$r2 q" the number begins at offset 3 and atoi stops at the blank, giving
                // style 2.
                if (body.starts_with("1$r") && body.ends_with(" q"))
                    out.push_back(TerminalReply{TerminalReply::Kind::cursor_style, std::atoi(body.c_str() + 3), 0});
                i = end + 2;
            } else {
                // Only the Esc is consumed; the byte after it is decoded on the next round as a
                // key of its own.
                out.push_back(KeyPress{KeyKind::stored, 27, 1});
                ++i;
            }
            continue;
        }
        const auto length = utf8_length(b);
        if (!length) {
            ++i;
            continue;
        }
        // A character split between two reads stays pending until its remaining bytes come.
        if (i + *length > buffer.size()) break;
        const char32_t c = utf8_decode(std::string_view(buffer).substr(i, *length));
        i += *length;
        // Enter, Backspace and Tab are tested before the general control codes, which would
        // otherwise take 13, 8 and 9 and give them the wrong scan code.
        if (c == 13) out.push_back(KeyPress{KeyKind::stored, 13, 28});
        else if (c == 127 || c == 8) out.push_back(KeyPress{KeyKind::stored, 8, 14});
        else if (c == 9) out.push_back(KeyPress{KeyKind::stored, 9, 15});
        else if (c < 32) out.push_back(KeyPress{KeyKind::stored, static_cast<std::uint8_t>(c), 0x1E});
        else if (const int byte = cp866_byte(c); byte >= 0)
            out.push_back(KeyPress{KeyKind::stored, static_cast<std::uint8_t>(byte), 0x39});
    }
    buffer.erase(0, i);
    // The wait restarts with each feed that leaves bytes pending: ESC [ left over at 200 ms has
    // its deadline at 1200, a lone Esc at 250.
    if (!buffer.empty()) started = now_ms;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (buffer.empty()) return std::nullopt;
    return started + (buffer == "\x1b" ? lone_escape_ms : sequence_ms);
}

// The time is not looked at, so the caller must compare it with deadline() first. Afterwards
// nothing is pending and deadline() is empty.
void KeyDecoder::expire(std::int64_t, std::vector<DecodedInput>& out) {
    if (buffer == "\x1b") out.push_back(KeyPress{KeyKind::stored, 27, 1});
    buffer.clear();
}

namespace {
// The start of a character cut off by the end of a read, kept apart from the bytes of the key
// decoder.
std::string partial;
}

void Utf8Reader::feed(std::string_view bytes, std::string& cp866_out) {
    partial += bytes;
    std::size_t i = 0;
    while (i < partial.size()) {
        const auto b = static_cast<unsigned char>(partial[i]);
        const auto length = utf8_length(b);
        if (!length || *length == 1) {
            cp866_out += partial[i++];
            continue;
        }
        if (i + *length > partial.size()) break;
        const char32_t c = utf8_decode(std::string_view(partial).substr(i, *length));
        const int byte = cp866_byte(c);
        // A character outside the code page keeps its UTF-8 bytes, so no input is lost.
        if (byte >= 0) cp866_out += static_cast<char>(byte);
        else cp866_out += partial.substr(i, *length);
        i += *length;
    }
    partial.erase(0, i);
}

void Utf8Reader::finish(std::string& cp866_out) {
    cp866_out += partial;
    partial.clear();
}

}  // namespace kx590
