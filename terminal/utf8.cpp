/*
 * Converts between code page 866 and UTF-8, and prepares text for echoing to a terminal.
 * Utf8Reader works across calls: it holds an unfinished sequence from one feed to the next, so
 * finish has to follow the last feed or those bytes are lost.
 */
#include "terminal/utf8.hpp"

#include <algorithm>

#include "console/code_page.hpp"

namespace kx590 {

// The caller must pass a valid code point, as nothing is checked here. 410h takes the two-byte
// branch and gives D0h 90h.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp866_to_utf8(std::string_view bytes, bool controls_as_glyphs) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && !controls_as_glyphs)
            out += ch;
        else if (b == 0x7F && !controls_as_glyphs)
            out += ch;
        else
            append_utf8(out, cp866_glyphs[b]);
    }
    return out;
}

void Utf8Reader::feed(std::string_view bytes, std::string& cp866_out) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (size_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                pending_[size_++] = ch;
                if (size_ < needed_) continue;
                // A whole sequence: a code page 866 letter becomes its byte, anything else stays.
                char32_t c = static_cast<unsigned char>(pending_[0]) & (0x7F >> needed_);
                // The mask strips the lead byte's length bits: with two bytes needed, D0h & 1Fh is
                // 10h, and 90h then makes it 410h.
                for (int i = 1; i < needed_; ++i) c = (c << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3F);
                const int cp866 = valid_utf8(c, needed_) ? cp866_byte(c) : -1;
                // A result below 80h is refused too, so a multi-byte sequence cannot turn into a
                // control or ASCII byte.
                if (cp866 >= 0x80) {
                    cp866_out += static_cast<char>(cp866);
                    size_ = 0;
                } else {
                    flush(cp866_out);
                }
                continue;
            }
            // The sequence broke off: its bytes go out first to keep the order, and the current
            // byte is then looked at afresh, since it may itself start a sequence.
            flush(cp866_out);
        }
        // C0h, C1h and F5h upwards start no valid sequence, and a continuation byte with nothing
        // pending belongs to none; they pass straight through.
        if (byte >= 0xC2 && byte <= 0xF4) {
            pending_[0] = ch;
            size_ = 1;
            needed_ = byte <= 0xDF ? 2 : byte <= 0xEF ? 3 : 4;
        } else {
            cp866_out += ch;
        }
    }
}

void Utf8Reader::finish(std::string& cp866_out) { flush(cp866_out); }

void Utf8Reader::flush(std::string& cp866_out) {
    cp866_out.append(pending_, size_);
    size_ = 0;
}

namespace {

// The length of the well-formed UTF-8 character at the start of `text` that is no control
// character (C0, DEL or C1), or 0.
std::size_t printable_character(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty; the loop in printable sees to
    // that.
    const auto b = static_cast<unsigned char>(text[0]);
    if (b >= 0x20 && b < 0x7F) return 1;
    const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || text.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    if (b == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;  // C1
    return n;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t taken = 0; taken < text.size();) {
        const std::size_t n = printable_character(text.substr(taken));
        // The limit counts bytes of the input, not of the output: an escaped byte counts as one
        // though it adds four characters. With a limit of 4, three letters and a two-byte
        // character give the three letters and "...".
        if (taken + std::max<std::size_t>(n, 1) > limit) {
            out += "...";
            break;
        }
        if (n > 0) {
            out += text.substr(taken, n);
            taken += n;
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(text[taken]);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
            ++taken;
        }
    }
    return out;
}

}  // namespace kx590
