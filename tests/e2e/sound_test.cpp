// The start-up tune through the real program: written to a WAV file in real time and measured
// back from the samples.

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_files.hpp"
#include "tests/support/wav_analysis.hpp"
#include "tests/e2e/e2e.hpp"

namespace kx590::test {
namespace {

namespace fs = std::filesystem;

// About 1.716 ms: 132 ticks last 0.2266 s and 265 ticks 0.4549 s.
constexpr double tick_s = 2048.0 / 1193180.0;

std::optional<WavSamples> wav_at(const fs::path& path) { return read_wav(slurp(path)); }

// Seconds of the tune the file holds so far, from its first sound to the last sample written:
// the sound thread writes each piece as its moment comes.
double tune_written_s(const fs::path& path) {
    constexpr std::size_t header = 44;
    const std::string bytes = slurp(path);
    if (bytes.size() < header) return 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
    const unsigned rate = byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24;
    const std::size_t samples = (bytes.size() - header) / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::int16_t>(byte(header + 2 * i) | byte(header + 2 * i + 1) << 8);
        if (sample > 655 || sample < -655) return rate ? double(samples - i) / rate : 0;
    }
    return 0;
}

// Reads the terminal until the file holds `seconds` of the tune: the moment to act on the
// running tune is one the file shows, not a time from the start.
bool tune_reaches(PtyTerminal& terminal, const fs::path& file, double seconds) {
    return terminal.wait_until([&] { return tune_written_s(file) >= seconds; });
}

// The 28 notes of the start-up tune: pitch, and onset from the first note.
struct TableNote {
    double hz;
    double onset_s;
    double length_s;
};
std::vector<TableNote> start_up_table() {
    const double hz[] = {392, 587, 740, 784, 587, 740, 784};
    const int ticks[] = {132, 132, 132, 265, 132, 132, 132};
    std::vector<TableNote> out;
    int at = 0;
    // Four calls of seven notes, 1057 ticks each.
    for (int i = 0; i < 28; ++i) {
        // Notes 15 to 28 are the last two calls. In them, 622 replaces both 587s, at i = 15, 18,
        // 22 and 25.
        const bool sharp = i >= 14 && (i % 7 == 1 || i % 7 == 4);  // D sharp in the last two calls
        out.push_back({sharp ? 622 : hz[i % 7], at * tick_s, ticks[i % 7] * tick_s});
        // Summed in whole ticks and converted only when stored, so rounding does not build up over
        // the 28 notes. Each note starts where the one before it ends.
        at += ticks[i % 7];
    }
    return out;
}

ProgramOptions writing_wav(const fs::path& file) {
    ProgramOptions options = program();
    options.set("KX590_AUDIO", "wav:" + file.string());
    return options;
}

TEST(Sound, TheStartUpTuneIsWrittenInRealTimeUnderTheSplashScreen) {
    TempDir dir;
    const fs::path file = dir.path / "tune.wav";
    PtyTerminal terminal(writing_wav(file));
    reach_splash(terminal);
    // The whole tune (7.257 s) and the start of the silence after it.
    ASSERT_TRUE(tune_reaches(terminal, file, 7.257 + 0.02)) << tune_written_s(file) << " s written";
    terminal.type("x");
    terminal.type("q");
    ASSERT_EQ(terminal.wait_exit(), ExitStatus::exited(0));

    const auto wav = wav_at(file);
    ASSERT_TRUE(wav);
    EXPECT_TRUE(wav->complete);
    const auto notes = find_notes(wav->samples, wav->sample_rate);
    const auto table = start_up_table();
    ASSERT_EQ(notes.size(), table.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i + 1);
        EXPECT_NEAR(notes[i].hz, table[i].hz, 1.0);
        EXPECT_NEAR(notes[i].onset_s - notes[0].onset_s, table[i].onset_s, 0.001);
    }
    EXPECT_NEAR(notes.back().onset_s + notes.back().length_s - notes[0].onset_s, 7.257, 0.001);
}

// The played notes before the cut, and the one cut short: the sound goes on to where the file
// had reached when the key or signal went (`after_s`), and stops before the tune's end. How
// soon after is a matter of speed, for the benchmarks.
void expect_cut_mid_note(const std::vector<HeardNote>& notes, double after_s) {
    const auto table = start_up_table();
    ASSERT_GE(notes.size(), 2u);
    ASSERT_LT(notes.size(), table.size());
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_NEAR(notes[i].hz, table[i].hz, 1.0) << "note " << i + 1;
    const double end = notes.back().onset_s + notes.back().length_s - notes[0].onset_s;
    EXPECT_GT(end, after_s - 0.01);
    EXPECT_LT(notes.back().length_s, table[notes.size() - 1].length_s - 0.002) << "the last note is cut";
}

TEST(Sound, LeavingEarlyCutsTheTuneMidNoteAndTheFileIsComplete) {
    TempDir dir;
    const fs::path file = dir.path / "cut.wav";
    PtyTerminal terminal(writing_wav(file));
    reach_splash(terminal);
    // Not on a note boundary: the fourth note of the second call (2.494 s to 2.948 s) is sounding.
    ASSERT_TRUE(tune_reaches(terminal, file, 2.6));
    terminal.type("x");
    terminal.type("q");
    ASSERT_EQ(terminal.wait_exit(), ExitStatus::exited(0));

    const auto wav = wav_at(file);
    ASSERT_TRUE(wav);
    EXPECT_TRUE(wav->complete);
    expect_cut_mid_note(find_notes(wav->samples, wav->sample_rate), 2.6);
}

TEST(Sound, ASignalEndLeavesAValidFile) {
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const fs::path file = dir.path / "killed.wav";
        PtyTerminal terminal(writing_wav(file));
        reach_splash(terminal);
        // Well inside a note, so that the signal lands in it however slow the machine: the
        // fourth, the long one (0.680 s to 1.135 s).
        ASSERT_TRUE(tune_reaches(terminal, file, 0.8));
        terminal.process().signal(sig);
        ASSERT_EQ(terminal.wait_exit(), ExitStatus::killed_by(sig));

        const auto wav = wav_at(file);
        ASSERT_TRUE(wav) << "a valid WAV file";
        expect_cut_mid_note(find_notes(wav->samples, wav->sample_rate), 0.8);
    }
}

TEST(Sound, AFileCutShortByTheSizeLimitIsSaidAfterTheRun) {
    TempDir dir;
    const fs::path file = dir.path / "limited.wav";
    ProgramOptions options = writing_wav(file);
    // 40 blocks of 512 bytes: a quarter of a second of sound.
    options.arguments = {"-c", "ulimit -f 40 && exec \"$0\"", options.binary};
    options.binary = "/bin/sh";
    Pipe errors;
    options.stderr_fd = errors.fds[1];
    PtyTerminal terminal(options);
    errors.close_write();
    reach_splash(terminal);
    // Up to the limit, where the writes stop.
    std::error_code no_file;
    ASSERT_TRUE(terminal.wait_until([&] { return fs::file_size(file, no_file) >= 40u * 512u && !no_file; }));
    terminal.type("x");
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0)) << "the status is the run's own";
    expect_terminal_restored(terminal);
    EXPECT_EQ(errors.read_all(),
              "kx590: KX590_AUDIO=wav:" + file.string() + ": the file stops short after 0.23 s of sound: File too large\n");
    EXPECT_EQ(fs::file_size(file), 40u * 512u);
    const auto wav = wav_at(file);
    ASSERT_TRUE(wav) << "a valid WAV file";
    EXPECT_TRUE(wav->complete);
}

TEST(Sound, WithNoSoundDeviceNothingIsPrinted) {
    TempDir dir;
    // Left to itself, ALSA would print "Unknown PCM nothing" on the screen.
    std::ofstream(dir.path / "asound.conf") << "pcm.!default { type plug slave.pcm \"nothing\" }\n";
    ProgramOptions options = program();
    // With the variable unset the program picks its own sound output, and ALSA finds the broken
    // default above.
    options.unset("KX590_AUDIO").set("ALSA_CONFIG_PATH", (dir.path / "asound.conf").string());
    PtyTerminal terminal(options);
    reach_splash(terminal);
    terminal.settle(300ms);
    EXPECT_EQ(terminal.transcript().find("ALSA"), std::string::npos);
    terminal.type("x");
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    // Looked for again, since closing the sound at the end could print too.
    EXPECT_EQ(terminal.transcript().find("ALSA"), std::string::npos);
}

}  // namespace
}  // namespace kx590::test
