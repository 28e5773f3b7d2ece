#include "music/tune_interpreter.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// Octave 6, C to B; lower octaves shift these right.
constexpr std::array<std::uint16_t, 12> top_octave_hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                         5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the note letters A to G.
constexpr std::array<int, 7> letter_semitone = {10, 12, 1, 3, 5, 6, 8};

// A length of n lasts this divided by (tempo x n) units.
constexpr std::uint32_t units_per_whole_at_one = 96000;
constexpr std::uint32_t max_units = 65535;
// Numbers are read whole and then tested; longer ones just stay out of every range.
constexpr std::uint32_t number_ceiling = 100000;

constexpr int end_of_tune = -1;

[[noreturn]] void malformed() { fatal_error(error::illegal_function_call); }

bool is_letter(int c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The string as the interpreter reads it: blanks and tabs skipped wherever a character is
// read, lower case read as upper case.
class TuneReader {
public:
    explicit TuneReader(std::string_view text) : text_(text) {}

    std::size_t position() const { return pos_; }
    void rewind(std::size_t pos) { pos_ = pos; }

    int peek() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        if (pos_ == text_.size()) return end_of_tune;
        const auto c = static_cast<unsigned char>(text_[pos_]);
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    int get() {
        const int c = peek();
        if (c != end_of_tune) ++pos_;
        return c;
    }

    // A number, or nothing when the string ends or a letter follows, or (for lengths) when no
    // digit comes. A ';' that ends the number is skipped.
    std::optional<std::uint32_t> number(bool signs) {
        semicolon_ = false;
        int c = peek();
        if (c == end_of_tune || is_letter(c)) return std::nullopt;
        bool signed_ = false;
        while (signs && (c == '+' || c == '-')) {
            if (c == '-') malformed();
            signed_ = true;
            get();
            c = peek();
        }
        if (!is_digit(c)) {
            if (signed_) malformed();
            return std::nullopt;
        }
        std::uint32_t value = 0;
        while (is_digit(c = peek())) {
            value = std::min(value * 10 + static_cast<std::uint32_t>(c - '0'), number_ceiling);
            get();
        }
        semicolon_ = c == ';';
        if (semicolon_) get();
        return value;
    }

    // The argument of N, O, P, L and T: required and within its range.
    std::uint32_t argument(std::uint32_t low, std::uint32_t high) {
        const auto value = number(true);
        if (!value || *value < low || *value > high) malformed();
        return *value;
    }

    // The length after a note: absent or 0 means the default length.
    std::uint32_t note_length(std::uint32_t default_length) {
        const std::uint32_t length = number(false).value_or(0);
        if (length > 64) malformed();
        return length == 0 ? default_length : length;
    }

    int dots() {
        int count = 0;
        while (peek() == '.') get(), ++count;
        return count;
    }

    // The last number read was ended by a ';'.
    bool ended_by_semicolon() const { return semicolon_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool semicolon_ = false;
};

std::uint32_t dotted_units(const TuneSettings& s, std::uint32_t length, int dots) {
    const std::uint32_t d = units_per_whole_at_one / (std::uint32_t{s.tempo} * length);
    std::uint32_t total = d;
    for (std::uint32_t add = d; dots > 0; --dots) {
        add /= 2;
        total += add;
        if (total > max_units) malformed();
    }
    return total;
}

std::uint16_t units_to_ticks(std::uint32_t units) {
    return static_cast<std::uint16_t>(std::min(units + units / 2, max_units));
}

// What the player needs to know of the note being queued.
struct Sound {
    std::uint16_t divisor;
    std::uint32_t units;
    bool rest;
};

// Queues the note's sounding part and its gap. False when the queue was full: the command is
// carried out again later, and the half-queued flag keeps its sounding part from going in twice.
bool queue_note(TuneSettings& s, PlayerPort& player, Sound sound, bool& queued) {
    std::uint32_t sounding = sound.units;
    std::uint32_t gap = 0;
    if (!sound.rest) {
        switch (s.articulation) {
        case TuneSettings::Articulation::legato: break;
        case TuneSettings::Articulation::normal:
            sounding = std::max<std::uint32_t>(7 * sound.units / 8, 1);
            gap = sound.units / 8;
            break;
        case TuneSettings::Articulation::staccato:
            sounding = std::max<std::uint32_t>(3 * sound.units / 4, 1);
            gap = sound.units / 4;
            break;
        }
    }
    if (!s.note_half_queued) {
        if (!player.queue_tone({ToneEntry::note, units_to_ticks(sounding), sound.divisor})) return false;
        queued = true;
        s.note_half_queued = true;
    }
    if (gap != 0) {
        if (!player.queue_tone({ToneEntry::gap, units_to_ticks(gap), silent_divisor})) return false;
        queued = true;
    }
    s.note_half_queued = false;
    return true;
}

// A letter A-G with its sign, length and dots, at the current octave.
Sound letter_note(TuneSettings& s, TuneReader& in, int letter) {
    int semitone = letter_semitone[static_cast<std::size_t>(letter - 'A')];
    const int sign = in.peek();
    if (sign == '#' || sign == '+') {
        // B and E have no sharp; nothing wraps into the next octave.
        if (letter == 'B' || letter == 'E') malformed();
        ++semitone;
        in.get();
    } else if (sign == '-') {
        if (letter == 'C' || letter == 'F') malformed();
        // A flat is G sharp of the same octave.
        semitone = letter == 'A' ? 9 : semitone - 1;
        in.get();
    }
    const std::uint16_t divisor = tone_divisor(note_hz(s.octave, semitone));
    if (in.peek() == ';') {
        in.get();
        return {divisor, dotted_units(s, s.length, 0), false};
    }
    const std::uint32_t length = in.note_length(s.length);
    return {divisor, dotted_units(s, length, in.dots()), false};
}

// N: a note by number, 0 a rest; the current octave stays. A length follows only after a ';'
// that ends the number.
Sound numbered_note(TuneSettings& s, TuneReader& in) {
    const std::uint32_t n = in.argument(0, 84);
    const std::uint32_t length = in.ended_by_semicolon() ? in.note_length(s.length) : s.length;
    const std::uint32_t units = dotted_units(s, length, in.dots());
    if (n == 0) return {silent_divisor, units, true};
    const auto octave = static_cast<int>((n - 1) / 12);
    const auto semitone = static_cast<int>((n - 1) % 12) + 1;
    return {tone_divisor(note_hz(octave, semitone)), units, false};
}

}  // namespace

std::uint16_t note_hz(int octave, int semitone) {
    const unsigned shift = static_cast<unsigned>(6 - octave);
    const std::uint32_t top = top_octave_hz[static_cast<std::size_t>(semitone - 1)];
    // The last bit shifted out rounds halves upwards.
    if (shift == 0) return static_cast<std::uint16_t>(top);
    return static_cast<std::uint16_t>((top >> shift) + ((top >> (shift - 1)) & 1));
}

void play_tune(TuneSettings& s, PlayerPort& player, TuneWaits& host, std::string_view tune) {
    using Mode = TuneSettings::Mode;
    using Articulation = TuneSettings::Articulation;

    host.act_on_requests();
    TuneReader in(tune);
    bool queued = false;
    for (;;) {
        const std::size_t command_start = in.position();
        const int c = in.get();
        if (c == end_of_tune) break;
        std::optional<Sound> sound;
        switch (c) {
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
            sound = letter_note(s, in, c);
            break;
        case 'N': sound = numbered_note(s, in); break;
        case 'P': {
            const std::uint32_t length = in.argument(0, 64);
            const int dots = in.dots();
            if (length != 0) sound = Sound{silent_divisor, dotted_units(s, length, dots), true};
            break;
        }
        case 'O': s.octave = static_cast<std::uint8_t>(in.argument(0, 6)); break;
        case '>': s.octave = std::min<std::uint8_t>(s.octave + 1, 6); break;
        case '<': s.octave = s.octave == 0 ? 0 : s.octave - 1; break;
        case 'L': s.length = static_cast<std::uint8_t>(in.argument(1, 64)); break;
        case 'T': s.tempo = static_cast<std::uint8_t>(in.argument(32, 255)); break;
        case 'M':
            switch (in.get()) {
            case 'F': s.mode = Mode::foreground; break;
            case 'B': s.mode = Mode::background; break;
            case 'L': s.articulation = Articulation::legato; break;
            case 'N': s.articulation = Articulation::normal; break;
            case 'S': s.articulation = Articulation::staccato; break;
            default: malformed();
            }
            break;
        default: malformed();
        }
        if (sound && !queue_note(s, player, *sound, queued)) {
            // Full: the player makes room while this command waits to be carried out again.
            in.rewind(command_start);
            player.start_player();
            host.wait_a_tick();
        }
    }
    if (queued) player.start_player();
    if (s.mode == Mode::background) return;
    // The last note, and a gap before it, still sound after the return. A clock that ticks in
    // bursts can slip past the one tick left; once the last note has begun, the moment is past.
    for (;;) {
        const std::uint16_t notes = player.notes_waiting();
        if (notes == 0 || (notes == 1 && player.ticks_left() <= 1)) return;
        host.wait_a_tick();
    }
}

void stop_tune(TuneSettings& settings, PlayerPort& player) {
    player.stop_player();
    settings = {};
}

}  // namespace kx590
