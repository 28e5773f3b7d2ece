/*
 * Builds the bytes that undo terminal modes and finds where a cut write may safely be resumed. The
 * restore is assembled in the caller's buffer by two helpers that share one running count. The
 * scan replays the written bytes from the start through a small state machine, since only the
 * bytes before the cut tell whether it fell inside a sequence.
 */
#include "terminal/terminal_modes.hpp"

namespace kx590 {
namespace {

// Bytes past capacity are dropped, so n never exceeds it; a final count equal to capacity may mean
// a cut text.
void append(char* out, std::size_t capacity, std::size_t& n, std::string_view text) {
    for (const char c : text)
        if (n < capacity) out[n++] = c;
}

void append_number(char* out, std::size_t capacity, std::size_t& n, int value) {
    char digits[12];
    int count = 0;
    auto v = static_cast<unsigned>(value < 0 ? 0 : value);
    // Digits come out lowest first, 120 as 0, 2, 1, and the next loop reverses them. Testing at
    // the end gives 0 its one digit.
    do digits[count++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v != 0);
    while (count > 0)
        if (n < capacity) out[n++] = digits[--count];
        else --count;
}

}  // namespace

std::size_t restore_bytes(const RestoreState& state, char* out, std::size_t capacity) {
    std::size_t n = 0;
    if (state.frame_could_be_open) append(out, capacity, n, "\x1b[?2026l");
    append(out, capacity, n, "\x1b[0m");
    if (state.keyboard_pushed) append(out, capacity, n, "\x1b[<u");
    append(out, capacity, n, "\x1b[?7h");
    if (state.linux_console) {
        append(out, capacity, n, "\x1b[?0c");
    } else {
        // Without an answer at start, 0 is the user's default shape on most terminals.
        append(out, capacity, n, "\x1b[");
        append_number(out, capacity, n, state.cursor_style < 0 ? 0 : state.cursor_style);
        append(out, capacity, n, " q");
    }
    // Positions count from 1, so a 0 in either means there is none to return to.
    if (state.cursor_row > 0 && state.cursor_column > 0) {
        append(out, capacity, n, "\x1b[");
        append_number(out, capacity, n, state.cursor_row);
        append(out, capacity, n, ";");
        append_number(out, capacity, n, state.cursor_column);
        append(out, capacity, n, "H");
        // The shell's prompt or message starts on a line of its own.
        if (state.cursor_column > 1) append(out, capacity, n, "\r\n");
    }
    append(out, capacity, n, "\x1b[?25h");
    return n;
}

std::size_t sequence_end(std::string_view bytes, std::size_t written) {
    enum class Scan { ground, escape, intermediate, csi, string, string_escape, utf8 };
    Scan scan = Scan::ground;
    int continuation_left = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Tested before the byte is read: with "ab", ESC, "[0mcd" and 3 written, the scan runs on
        // through "m" and returns 6.
        if (i >= written && scan == Scan::ground) return i;
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (scan) {
        case Scan::ground:
            if (c == 0x1B) {
                scan = Scan::escape;
            } else if (c >= 0xC2 && c <= 0xF4) {
                scan = Scan::utf8;
                continuation_left = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            }
            break;
        case Scan::utf8:
            if ((c & 0xC0) != 0x80) {
                // Not a character after all: the byte starts afresh.
                scan = Scan::ground;
                // Skips the increment, so an ESC that breaks off a character is still seen as the
                // start of a sequence.
                continue;
            }
            if (--continuation_left == 0) scan = Scan::ground;
            break;
        case Scan::escape:
            if (c == '[') scan = Scan::csi;
            else if (c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_') scan = Scan::string;
            else if (c >= 0x20 && c <= 0x2F) scan = Scan::intermediate;
            else if (c != 0x1B) scan = Scan::ground;
            break;
        case Scan::intermediate:
            if (c >= 0x30 && c <= 0x7E) scan = Scan::ground;
            break;
        case Scan::csi:
            // Parameter bytes such as digits, ";" and "?" lie below 0x40, so ESC "[?2026l" ends at
            // the "l".
            if (c >= 0x40 && c <= 0x7E) scan = Scan::ground;
            break;
        case Scan::string:
            if (c == 0x07) scan = Scan::ground;
            else if (c == 0x1B) scan = Scan::string_escape;
            break;
        case Scan::string_escape: scan = c == '\\' ? Scan::ground : Scan::string; break;
        }
        ++i;
    }
    // Also reached when the sequence is still open at the end of the bytes.
    return bytes.size();
}

}  // namespace kx590
