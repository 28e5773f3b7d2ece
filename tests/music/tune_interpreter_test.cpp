/*
 * Feeds tune strings to play_tune and compares the entries the player then loads with the expected
 * notes, gaps and rests. A TickingHost stands in for the program's waits: each wait ticks the
 * player once through the recorder, so a string that has to wait still moves on and nothing it
 * sounds goes unrecorded. Two tables cover accepted and rejected notation; the remaining tests
 * cover settings kept between strings, the foreground wait, a full queue and the pitch arithmetic.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/music/tone_recorder.hpp"

namespace kx590 {
namespace {

using test::ToneRecorder;
using Mode = TuneSettings::Mode;
using Articulation = TuneSettings::Articulation;

constexpr ToneEntry note(std::uint16_t ticks, std::uint16_t divisor) { return {ToneEntry::note, ticks, divisor}; }
constexpr ToneEntry gap(std::uint16_t ticks) { return {ToneEntry::gap, ticks, silent_divisor}; }
// A rest is queued as a note with the silent divisor, so it counts in notes_waiting, which a gap
// does not.
constexpr ToneEntry rest(std::uint16_t ticks) { return note(ticks, silent_divisor); }

// Every wait of the interpreter lets the player tick once.
struct TickingHost : TuneWaits {
    explicit TickingHost(ToneRecorder& recorder) : rec(recorder) {}
    void act_on_requests() override { ++requests; }
    void wait_a_tick() override {
        ++waits;
        // Runs before the tick, so a hook sees the settings and queue as they were when the
        // interpreter began to wait.
        if (on_wait) on_wait();
        rec.tick();
    }
    ToneRecorder& rec;
    int requests = 0;
    int waits = 0;
    std::function<void()> on_wait;
};

struct Tune : ::testing::Test {
    // The order of these members matters: the recorder keeps a reference to the player and the
    // host one to the recorder, so each must be built after the one it refers to.
    TonePlayer player;
    ToneRecorder rec{player};
    TickingHost host{rec};
    TuneSettings settings;

    void play(std::string_view tune) { play_tune(settings, player, host, tune); }
    // Everything the strings queue, in the order the player sounds it.
    std::vector<ToneEntry> heard(std::initializer_list<std::string_view> tunes) {
        for (const auto tune : tunes) play(tune);
        // Strings in foreground mode have already ticked part of the tune while they waited. The
        // recorder saw those ticks too, so this only adds the remainder.
        rec.play_out();
        return rec.entries();
    }
    int error_of(std::string_view tune) {
        try {
            play(tune);
        } catch (const RunTimeError& e) {
            // Gives back the error number, with 0 for a string that was accepted. An exception of
            // another type is not caught here.
            return e.number;
        }
        return 0;
    }
};

// Divisors: 1193180 div the pitch.
constexpr std::uint16_t c4 = 1139;   // 1047 Hz, the start octave
constexpr std::uint16_t c3 = 2281;   // 523 Hz
constexpr std::uint16_t g2 = 3043;   // 392 Hz
constexpr std::uint16_t a2 = 2711;   // 440 Hz
constexpr std::uint16_t gs3 = 1435;  // 831 Hz
constexpr std::uint16_t cs4 = 1075;  // 1109 Hz
constexpr std::uint16_t fs3 = 1612;  // 740 Hz
constexpr std::uint16_t c6 = 285;    // 4186 Hz
constexpr std::uint16_t c0 = 18356;  // 65 Hz
constexpr std::uint16_t b6 = 150;    // 7902 Hz

struct NotationCase {
    std::string_view tune;
    std::vector<ToneEntry> entries;
    const char* why;
};

// Ticks are units times 3/2 with the fraction dropped, worked out for each part by itself. In the
// first row 175 units give 262.5 and so 262, and 25 give 37.5 and so 37; the sum is 299, one less
// than the 300 of the same note played legato. The gap is an eighth of the length in normal
// articulation and a quarter in staccato: 88 units split into 77 + 11 or 66 + 22.
const NotationCase notation_cases[] = {
    {"C", {note(262, c4), gap(37)}, "start values: octave 4, tempo 120, quarter notes, normal: 175 + 25 units"},
    {"ML C", {note(300, c4)}, "legato quarter note at tempo 120: 200 units, 300 ticks"},
    {"T180 L6 C", {note(115, c4), gap(16)}, "normal at tempo 180: 77 + 11 units"},
    {"T180 L6 MS C", {note(99, c4), gap(33)}, "staccato at tempo 180: 66 + 22 units"},
    {"ML T180 C4.", {note(298, c4)}, "one dot: 133 + 66 units"},
    {"ML T180 C4..", {note(348, c4)}, "two dots: 199 + 33 units"},
    {"ML T180 C4;.", {note(298, c4)}, "dots may follow the ';' that ends a length"},
    {"ML T180 L6 C3", {note(265, c4)}, "a length after the note: 177 units"},
    {"ML C0", {note(300, c4)}, "length 0 is the default length"},
    {"ML L2 C64", {note(18, c4)}, "length 64: 12 units"},
    {"ML O2 G A", {note(300, g2), note(300, a2)}, "392 Hz and 440 Hz"},
    {"ML O3 A- G#", {note(300, gs3), note(300, gs3)}, "A flat is G sharp of the same octave"},
    {"ML D- C# C+", {note(300, cs4), note(300, cs4), note(300, cs4)}, "three ways to name C sharp"},
    {"ML O6 > C", {note(300, c6)}, "> at octave 6 stays at 6"},
    {"ML O0 < C", {note(300, c0)}, "< at octave 0 stays at 0: 4186 / 64 rounds to 65 Hz"},
    {"ML O6 B", {note(300, b6)}, "the top note, table value unchanged"},
    {"ML O5 N37 C", {note(300, c3), note(300, 570)}, "N 37 is C in octave 3 and leaves the octave at 5"},
    {"ML T180 N37;3", {note(265, c3)}, "a ';' after the number lets a length follow"},
    {"ML T180 N37;3.", {note(397, c3)}, "and dots after that: 177 + 88 units"},
    {"ML N37.", {note(450, c3)}, "dots without a length: 200 + 100 units"},
    {"ML N0", {rest(300)}, "N 0 is a rest of the default length"},
    {"N0", {rest(300)}, "a rest has no gap in normal articulation"},
    {"MS P4", {rest(300)}, "nor in staccato"},
    {"P0 P0.. ML C", {note(300, c4)}, "P 0 does nothing"},
    {"ML P8.", {rest(225)}, "a dotted rest: 100 + 50 units"},
    {"ML T1 8\t0 L 6 C", {note(132, c4)}, "blanks and tabs between digits"},
    {"ML O3 F #", {note(300, fs3)}, "a blank between a note letter and its sign"},
    {"ml t180 l6 o3 f#", {note(132, fs3)}, "lower case"},
    {"ML O+3 L++6 T180 F#", {note(132, fs3)}, "plus signs before a number"},
    {"ML O3;F#;C;", {note(300, fs3), note(300, c3)}, "';' ends a number or a note"},
    {"ML L0004 C", {note(300, c4)}, "leading zeros are read as part of the number"},
    {"", {}, "nothing"},
    {" \t ", {}, "only blanks"},
    {"MB ML MN MS MF", {}, "settings alone queue nothing"},
};

TEST_F(Tune, NotationCases) {
    for (const NotationCase& c : notation_cases) {
        SCOPED_TRACE(std::string(c.tune) + ": " + c.why);
        // Each row gets its own player, recorder, host and settings, because tempo, octave and
        // articulation carry over between strings and would change the next row's result.
        TonePlayer fresh_player;
        ToneRecorder fresh_rec(fresh_player);
        TickingHost fresh_host(fresh_rec);
        TuneSettings fresh;
        play_tune(fresh, fresh_player, fresh_host, c.tune);
        fresh_rec.play_out();
        EXPECT_EQ(fresh_rec.entries(), c.entries);
        // The flag marks a note whose sounding part is queued but whose gap is not. It must be
        // clear again once a string has been accepted.
        EXPECT_FALSE(fresh.note_half_queued);
    }
}

struct ErrorCase {
    std::string_view tune;
    const char* why;
};

// Many rows sit one step outside a limit: N85 follows 84, the top of seven octaves of twelve
// notes. L0 is an error, although the notation table accepts a length of 0 after a note or P.
const ErrorCase error_cases[] = {
    {"L0", "length below 1"},         {"L65", "length above 64"},
    {"T31", "tempo below 32"},        {"T256", "tempo above 255"},
    {"O7", "octave above 6"},         {"N85", "note number above 84"},
    {"P65", "rest above 64"},         {"T", "no number at the end"},
    {"LC", "a letter in place of the number"},
    {"O;", "a ';' is no number"},     {"N,", "nor a ','"},
    {"P", "P without its length"},    {"O-1", "a minus sign"},
    {"O+-1", "a minus among the signs"},
    {"O+", "signs without a digit"},  {"O=3", "no '=' form"},
    {"T99999", "five digits are out of every range"},
    {"M", "M at the end"},            {"MX", "M with another letter"},
    {"M1", "M with a digit"},         {"B#", "no sharp after B"},
    {"E+", "no sharp after E"},       {"C-", "no flat after C"},
    {"F-", "no flat after F"},        {"C65", "note length above 64"},
    {"N37;65", "length after N above 64"},
    {"C;4", "a ';' ends the note, so the 4 is a command"},
    {"C;.", "nor do dots follow it"},
    {"C,", "a ',' after a note"},     {"X", "no X command"},
    {"H", "not a note letter"},       {"1", "a digit in place of a command"},
    {",", "a ','"},                   {";", "a ';' in place of a command"},
    {".", "a '.' in place of a command"},
    {"C\x8E", "a byte above 127"},    {"O3 #", "a sign with no note"},
};

TEST_F(Tune, MalformedStringsRaiseError5) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(std::string(c.tune) + ": " + c.why);
        // Settings read before a fault stay in force, so they are put back for each row. The
        // player is shared by the whole table.
        settings = {};
        EXPECT_EQ(error_of(c.tune), error::illegal_function_call);
    }
}

TEST_F(Tune, EntriesBeforeTheFaultStayQueued) {
    EXPECT_EQ(error_of("MB ML C D O9 E"), error::illegal_function_call);
    // Legato notes have no gap, so C and D are one entry each. O9 is out of range and ends the
    // string before E is read.
    EXPECT_EQ(player.notes_waiting(), 2);
    EXPECT_FALSE(player.running()) << "the faulty string never reached its end";
}

TEST_F(Tune, SettingsPersistAndStopTuneResetsThem) {
    play("mb t180 ml l6 O2 g>d");
    // The octave is 3 and not 2, because the > between the two notes raised it and the change
    // outlives the string.
    const TuneSettings after_first{Mode::background, 180, 6, 3, Articulation::legato, false};
    EXPECT_EQ(settings, after_first);
    play("c");
    // The first string queued two notes and this one a third, each of 132 ticks; the last tick is
    // the one that stops the player. Background mode means no tick was spent waiting.
    EXPECT_EQ(rec.play_out(), 132u * 3 + 1) << "the next string plays at the same settings";

    play("c d");
    ASSERT_TRUE(player.running());
    stop_tune(settings, player);
    EXPECT_FALSE(player.running());
    EXPECT_EQ(player.notes_waiting(), 0);
    EXPECT_EQ(settings, TuneSettings{});

    // Start values again: foreground, so the call waits until one note is left.
    const auto waits = host.waits;
    play("c d");
    // At the start values C sounds for 262 ticks and is followed by a gap, which does not count as
    // a note. After 262 waits of one tick each, C has one tick left and only D is waiting.
    EXPECT_EQ(host.waits - waits, 262) << "returns on C's last tick: D is the one note left";
    stop_tune(settings, player);
    stop_tune(settings, player);  // safe when nothing plays
}

TEST_F(Tune, ForegroundWaitsUntilOneNoteAndOneTickAreLeft) {
    play("ML L32 C D E");  // 25 units, 37 ticks each
    // C takes ticks 1 to 37 and D ticks 38 to 74. On C's last tick two notes are still waiting, so
    // the call does not return there.
    EXPECT_EQ(host.waits, 74) << "returns on D's last tick";
    EXPECT_EQ(player.notes_waiting(), 1);
    EXPECT_EQ(player.ticks_left(), 1);
    // E's 37 ticks and the one that finds the queue empty.
    EXPECT_EQ(rec.play_out(), 38u) << "E still sounds after the return";
}

// A device's clock ticks a period's worth at a time, so the one tick left can pass unseen.
TEST_F(Tune, ForegroundOnAClockThatTicksInBurstsReturnsOnceTheLastNoteHasBegun) {
    // Two ticks here and the one in wait_a_tick make three. After 24 waits the count is 72 and D
    // has 3 ticks left; the 25th wait ends on tick 75 with E just loaded. Tick 74, where one note
    // and one tick are left, falls inside that wait, so a return that needed exactly this state
    // would be missed.
    host.on_wait = [&] { rec.tick(), rec.tick(); };  // three ticks a wait
    play("ML L32 C D E");
    EXPECT_LE(player.notes_waiting(), 1);
    EXPECT_GT(player.ticks_left(), 30) << "E still to come, most of it";
    EXPECT_LE(rec.ticks(), 74u + 3u);
}

TEST_F(Tune, ForegroundWithNothingQueuedReturnsAtOnce) {
    play("MF");
    play("O3 T200");
    // The start mode is foreground too, but with no entry queued there is no end of a note to wait
    // for, and the player is not started either.
    EXPECT_EQ(host.waits, 0);
    EXPECT_FALSE(player.running());
}

TEST_F(Tune, PendingRequestsAreActedOnForEachString) {
    play("MB");
    play("");
    // The request hook runs once per string, even for an empty one.
    EXPECT_EQ(host.requests, 2);
}

TEST_F(Tune, AFullQueueWaitsAndTheHalfQueuedNoteKeepsItsPlace) {
    // One legato note and eighteen normal ones fill 37 places; the next note's sounding part
    // takes the 38th and its gap has to wait.
    std::string tune = "MB ML C MN ";
    // The legato C takes one place and 18 of these D's take two each, which makes 37. The 19th D
    // is the note that gets split.
    tune += std::string(19, 'D');
    std::vector<bool> half_queued;
    // Records the flag at each wait, the only time it can be seen set: it is clear again by the
    // time the call returns.
    host.on_wait = [&] { half_queued.push_back(settings.note_half_queued); };
    play(tune);
    // Stops the test here if the string never had to wait, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE(half_queued.empty());
    EXPECT_TRUE(half_queued.front());
    EXPECT_FALSE(settings.note_half_queued);
    // The tick could only free a place if the player was already running, so a full queue starts
    // it before the string has ended.
    EXPECT_EQ(host.waits, 1) << "the player took one entry out on the first tick";
    rec.play_out();

    constexpr std::uint16_t d4 = 1193180 / 1175;
    std::vector<ToneEntry> expected = {note(300, c4)};
    // The split D must come out as an ordinary pair, with its gap straight after it and neither
    // part repeated.
    for (int i = 0; i < 19; ++i) expected.insert(expected.end(), {note(262, d4), gap(37)});
    EXPECT_EQ(rec.entries(), expected);
}

TEST_F(Tune, AFullQueueBeforeASoundingPartWaitsToo) {
    std::string tune = "MB ";
    // Nineteen E's fill the 38 places exactly, so here the wait comes before the sounding part of
    // the twentieth, with no note half queued.
    tune += std::string(25, 'E');  // 50 entries
    play(tune);
    EXPECT_GT(host.waits, 0);
    rec.play_out();
    // Integer division drops the fraction, as it does for the divisors above: 904.6 becomes 904.
    constexpr std::uint16_t e4 = 1193180 / 1319;
    std::vector<ToneEntry> expected;
    for (int i = 0; i < 25; ++i) expected.insert(expected.end(), {note(262, e4), gap(37)});
    EXPECT_EQ(rec.entries(), expected);
}

TEST(NotePitch, TheShiftedOutBitRoundsHalvesUp) {
    struct Case { int octave, semitone; std::uint16_t hz; };
    // Pitches are kept for octave 6 and halved once for each octave below it. C at 4186 Hz gives
    // 1046.5 in octave 4, which rounds up to 1047, and 65.4 in octave 0, which rounds down to 65.
    // Semitones count from 1 for C to 12 for B.
    const Case cases[] = {
        {2, 1, 262}, {2, 3, 294}, {2, 8, 392}, {2, 10, 440},                 // octave 2
        {3, 1, 523}, {3, 3, 587}, {3, 4, 622}, {3, 7, 740}, {3, 8, 784},     // octave 3
        {4, 1, 1047}, {6, 1, 4186}, {6, 12, 7902}, {0, 1, 65}, {5, 10, 3520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << " semitone " << c.semitone);
        EXPECT_EQ(note_hz(c.octave, c.semitone), c.hz);
    }
}

}  // namespace
}  // namespace kx590
