#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "host/alsa_library.hpp"
#include "host/audio_output.hpp"
#include "host/process_clock.hpp"
#include "host/shared_player.hpp"
#include "music/start_up_tune.hpp"
#include "music/tune_interpreter.hpp"
#include "sound/square_wave.hpp"
#include "tests/host/thread_state.hpp"
#include "tests/support/temp_files.hpp"
#include "tests/support/wait_until.hpp"
#include "tests/support/wav_analysis.hpp"

namespace kx590 {
namespace {

using test::slurp;
using test::TempDir;
using test::wait_until;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Driver = AudioOutput::Driver;

constexpr double tick_s = 2048.0 / 1193180.0;

// Everything written on standard error while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const fs::path& file) : file_(file) {
        ::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    std::string release() {
        if (saved_ >= 0) {
            ::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return slurp(file_);
    }
    ~StderrCapture() { release(); }

private:
    fs::path file_;
    int saved_ = -1;
};

// ALSA reads only this configuration from now on.
void use_alsa_config(const fs::path& dir, const std::string& text) {
    const fs::path conf = dir / "asound.conf";
    std::ofstream(conf) << text;
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    system_alsa()->config_update_free_global();
}

// The program's waits, in real time.
struct SleepingHost : TuneWaits {
    void act_on_requests() override {}
    void wait_a_tick() override { std::this_thread::sleep_for(1717us); }
};

void play_start_up_tune(PlayerPort& player) {
    TuneSettings settings;
    SleepingHost host;
    for (const std::string_view tune : start_up_tune) play_tune(settings, player, host, tune);
}

// The start-up tune's notes: pitch, and onset in seconds from the first.
std::vector<std::pair<double, double>> start_up_table() {
    const double hz[] = {392, 587, 740, 784, 587, 740, 784};
    const int ticks[] = {132, 132, 132, 265, 132, 132, 132};
    std::vector<std::pair<double, double>> out;
    int at = 0;
    for (int i = 0; i < 28; ++i) {
        double want = hz[i % 7];
        if (i >= 14 && (i % 7 == 1 || i % 7 == 4)) want = 622;
        out.push_back({want, at * tick_s});
        at += ticks[i % 7];
    }
    return out;
}

void expect_start_up_tune(const std::vector<HeardNote>& notes) {
    const auto table = start_up_table();
    ASSERT_EQ(notes.size(), table.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i + 1);
        EXPECT_NEAR(notes[i].hz, table[i].first, 1.0);
        EXPECT_NEAR(notes[i].onset_s - notes[0].onset_s, table[i].second, 0.001);
    }
}

TEST(AudioChoice, FromTheEnvironment) {
    using Kind = AudioChoice::Kind;
    struct Case {
        const char* value;
        Kind kind;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, Kind::alsa, "default"},  {"", Kind::alsa, "default"},
        {"default", Kind::alsa, "default"}, {"alsa:hw:1,0", Kind::alsa, "hw:1,0"},
        {"wav:/tmp/a b.wav", Kind::wav, "/tmp/a b.wav"}, {"none", Kind::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const auto choice = parse_audio_choice(c.value);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->kind, c.kind);
        EXPECT_EQ(choice->name, c.name);
    }
    // The user's mistakes: no form it knows, or a form without its name.
    for (const char* wrong : {"speaker", "alsa:", "wav:", "NONE", "wav", " none"}) EXPECT_FALSE(parse_audio_choice(wrong)) << wrong;
}

// KX590_AUDIO read as main reads it.
AudioChoice chosen(const char* value) {
    SettingValues values;
    values.kx590_audio = value;
    return read_settings(values).audio.value();
}

const AlsaLibrary* no_library() { return nullptr; }

TEST(AudioChoice, ProblemsAreFoundBeforeTheRun) {
    TempDir dir;
    const AudioChoice writable{AudioChoice::Kind::wav, (dir.path / "tune.wav").string()};
    EXPECT_FALSE(AudioOutput::problem(writable, no_library));
    const auto missing_folder = AudioOutput::problem({AudioChoice::Kind::wav, "/nonexistent/x.wav"}, no_library);
    ASSERT_TRUE(missing_folder);
    EXPECT_NE(missing_folder->find("No such file or directory"), std::string::npos) << *missing_folder;
    // The default device may be missing; a named one may not.
    EXPECT_FALSE(AudioOutput::problem(AudioChoice{}, no_library));
    EXPECT_TRUE(AudioOutput::problem({AudioChoice::Kind::alsa, "hw:5,0"}, no_library));
    EXPECT_FALSE(AudioOutput::problem({AudioChoice::Kind::none, ""}, no_library));
}

// A file PCM with a null slave takes the samples faster than real time: their content is checked
// here, their timing through the WAV file.
TEST(AudioOutput, PlaysThroughAnAlsaFilePcmWithoutError) {
    TempDir dir;
    const fs::path raw = dir.path / "out.raw";
    use_alsa_config(dir.path, "pcm.!default { type file slave.pcm { type null } file \"" + raw.string() +
                                  "\" format \"raw\" }\n");
    StderrCapture err(dir.path / "stderr");
    SharedPlayer player;
    {
        auto audio = AudioOutput::open(player, chosen(nullptr));
        play_start_up_tune(player);
        ASSERT_TRUE(wait_until([&] { return !player.running() && audio->driver() != Driver::starting; }, 5000ms));
        EXPECT_EQ(audio->driver(), Driver::alsa) << "no fall back to the silent clock";
    }
    EXPECT_EQ(err.release(), "");

    const std::string bytes = slurp(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    ASSERT_GT(samples.size(), 48000u * 7);
    expect_start_up_tune(find_notes(samples, 48000));
}

// Once the player has rested, the device is closed and ALSA let go, library and all; a tone
// after that opens the device again, and the tone is the new stream from its first sample,
// whole. The file PCM hands each stream to a command that appends it to one file.
TEST(AudioOutput, AfterARestAlsaIsLetGoAndTheNextToneOpensItAgain) {
    TempDir dir;
    const fs::path raw = dir.path / "out.raw";
    use_alsa_config(dir.path, "pcm.!default { type file slave.pcm { type null } file \"| cat >> '" + raw.string() +
                                  "'\" format \"raw\" }\n");
    StderrCapture err(dir.path / "stderr");
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen(nullptr));
    // The command has written the stream once the device is closed.
    const auto written = [&] { return fs::exists(raw) ? slurp(raw).size() : std::size_t{0}; };
    const auto play = [&](std::uint16_t ticks, std::uint32_t hz) {
        player.queue_tone({ToneEntry::note, ticks, tone_divisor(hz)});
        player.start_player();
    };
    play(100, 440);
    ASSERT_TRUE(wait_until([&] { return audio->driver() == Driver::resting; }, 5000ms));
    EXPECT_EQ(::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still loaded";
    const std::size_t first_stream = written();
    ASSERT_GT(first_stream, 0u);

    play(60, 880);
    ASSERT_TRUE(wait_until([&] { return audio->driver() == Driver::alsa; }, 5000ms)) << "not opened again";
    ASSERT_TRUE(wait_until([&] { return audio->driver() == Driver::resting; }, 5000ms));
    audio.reset();
    EXPECT_EQ(err.release(), "");

    const std::string bytes = slurp(raw);
    ASSERT_GT(bytes.size(), first_stream);
    std::vector<std::int16_t> first(first_stream / 2), second((bytes.size() - first_stream) / 2);
    std::memcpy(first.data(), bytes.data(), first.size() * 2);
    std::memcpy(second.data(), bytes.data() + first_stream, second.size() * 2);
    const auto heard_first = find_notes(first, 48000);
    ASSERT_EQ(heard_first.size(), 1u);
    EXPECT_NEAR(heard_first[0].hz, 1193180.0 / tone_divisor(440), 1.0);
    const auto heard = find_notes(second, 48000);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].hz, 1193180.0 / tone_divisor(880), 1.0);
    EXPECT_LT(heard[0].onset_s * 48000, 2.0) << "the tone starts the new stream";
    EXPECT_NEAR(heard[0].length_s, 60 * tick_s, 1.0 / 880);
}

TEST(AudioOutput, WithNoDeviceTheTunePlaysSilentlyInRealTimeAndNothingIsPrinted) {
    // Left to itself, ALSA prints "Unknown PCM nothing" for the first.
    for (const char* config : {"pcm.!default { type plug slave.pcm \"nothing\" }\n", "pcm.!default { type hw card 9 }\n"}) {
        SCOPED_TRACE(config);
        TempDir dir;
        use_alsa_config(dir.path, config);
        StderrCapture err(dir.path / "stderr");
        SharedPlayer player;
        auto audio = AudioOutput::open(player, chosen("default"));
        TuneSettings settings;
        SleepingHost host;
        const auto start = Clock::now();
        play_tune(settings, player, host, "T255 L32 ML CDEFGAB");  // foreground: 7 x 16 ticks
        EXPECT_TRUE(wait_until([&] { return !player.running(); }, 2000ms));
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(audio->driver(), Driver::silent);
        EXPECT_GE(elapsed, std::chrono::duration<double>(7 * 16 * tick_s - 0.002)) << "not faster than real time";
        audio.reset();
        EXPECT_EQ(err.release(), "");
    }
}

TEST(AudioOutput, WithoutTheAlsaLibraryTheTunePlaysSilentlyInRealTime) {
    SharedPlayer player;
    auto audio = AudioOutput::open(player, AudioChoice{}, no_library);
    TuneSettings settings;
    SleepingHost host;
    const auto start = Clock::now();
    play_tune(settings, player, host, "T255 L32 ML CDEFGAB");
    EXPECT_TRUE(wait_until([&] { return !player.running(); }, 2000ms));
    EXPECT_EQ(audio->driver(), Driver::silent);
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(7 * 16 * tick_s - 0.002));
}

TEST(AudioOutput, NoneIsTheSilentClock) {
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen("none"));
    EXPECT_EQ(audio->driver(), Driver::silent);
    player.queue_tone({ToneEntry::note, 60, 3043});
    const auto start = Clock::now();
    player.start_player();
    EXPECT_TRUE(wait_until([&] { return !player.running(); }, 2000ms));
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(60 * tick_s - 0.002));
}

TEST(AudioOutput, SleepsWhileThePlayerIsIdle) {
    TempDir dir;
    for (const std::string& choice : {std::string("none"), "wav:" + (dir.path / "idle.wav").string()}) {
        SCOPED_TRACE(choice);
        SharedPlayer player;
        auto audio = AudioOutput::open(player, chosen(choice.c_str()));
        ASSERT_TRUE(wait_until([] { return test::blocked_call(getpid(), "kx590-sound") >= 0; }, 10000ms)) << "never at rest";
        const auto before = audio->thread_cpu_time();
        // What it costs over a while at rest.
        std::this_thread::sleep_for(300ms);
        EXPECT_LT(audio->thread_cpu_time() - before, 10ms);
    }
}

TEST(AudioOutput, WavFileGetsTheTuneInRealTime) {
    TempDir dir;
    const fs::path file = dir.path / "tune.wav";
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen(("wav:" + file.string()).c_str()));
    EXPECT_EQ(audio->driver(), Driver::wav);
    TuneSettings settings;
    SleepingHost host;
    const auto start = Clock::now();
    play_tune(settings, player, host, "MB T180 ML L6 O2 G>DF#L3G");  // 132 x 3 + 265 ticks, 1.13 s
    // Written as it plays: part of the tune is in the file while the rest is still to come, and
    // the file is never ahead of the clock by more than a block.
    std::optional<WavSamples> so_far;
    ASSERT_TRUE(wait_until(
        [&] { return (so_far = read_wav(slurp(file))) && so_far->samples.size() > 0.1 * 44100; }, 3000ms));
    const double played_s = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LE(so_far->samples.size(), played_s * 44100 + 441);
    EXPECT_LT(so_far->samples.size(), 661 * tick_s * 44100) << "not all at once";

    ASSERT_TRUE(wait_until([&] { return !player.running(); }, 3000ms));
    // The player never runs ahead of the clock.
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(661 * tick_s - 0.015));
    // The tune's last sample is in the file.
    const auto last_tick = SquareWave(44100).tick_position(661);
    ASSERT_TRUE(wait_until([&] { return (so_far = read_wav(slurp(file))) && so_far->samples.size() >= last_tick; }, 10000ms));
    audio.reset();

    const auto wav = read_wav(slurp(file));
    ASSERT_TRUE(wav);
    EXPECT_TRUE(wav->complete);
    EXPECT_EQ(wav->sample_rate, 44100u);
    const auto notes = find_notes(wav->samples, 44100);
    ASSERT_EQ(notes.size(), 4u);
    const double hz[] = {392, 587, 740, 784};
    const double onset[] = {0, 132 * tick_s, 264 * tick_s, 396 * tick_s};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(notes[i].hz, hz[i], 1.0);
        EXPECT_NEAR(notes[i].onset_s, onset[i], 0.0002);
    }
    EXPECT_NEAR(notes[3].length_s, 265 * tick_s, 0.0002);
}

TEST(AudioOutput, AStopCutsTheWavFileMidNoteWhereItCame) {
    TempDir dir;
    const fs::path file = dir.path / "cut.wav";
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen(("wav:" + file.string()).c_str()));
    player.queue_tone({ToneEntry::note, 1200, 2032});  // about 2 s
    const auto start = Clock::now();
    player.start_player();
    // Stopped once part of the note is in the file.
    ASSERT_TRUE(wait_until([&] {
        const auto so_far = read_wav(slurp(file));
        return so_far && so_far->samples.size() > 0.1 * 44100;
    }, 10000ms));
    player.stop_player();
    // Nothing the thread can be seen to do says it took the stop: a while for it.
    std::this_thread::sleep_for(100ms);
    const auto stopped = read_wav(slurp(file));
    const double read_after_s = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(100ms);
    const auto wav = read_wav(slurp(file));
    ASSERT_TRUE(stopped && wav);
    EXPECT_TRUE(wav->complete);
    EXPECT_EQ(wav->samples.size(), stopped->samples.size()) << "nothing more once stopped";
    const auto notes = find_notes(wav->samples, 44100);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].hz, 587.2, 1.0);
    // It sounded until the stop, not to its end; how close to the stop is a benchmark's figure.
    EXPECT_GT(notes[0].length_s, 0.05);
    EXPECT_LT(notes[0].length_s, read_after_s);
}

// The program sees the player through its counters: an entry taken late holds up a queue-full
// wait, and the end of a foreground tune. Each generator that ticks in batches must still take
// every entry on its tick; how late in wall time is measured by bench_sound_timing.
class ClockTiming : public ::testing::TestWithParam<const char*> {};

TEST_P(ClockTiming, EveryEntryIsTakenOnItsTickAndTheForegroundEndsWithTheLastNote) {
    TempDir dir;
    const fs::path file = dir.path / "t.wav";
    const bool to_file = std::string(GetParam()) == "wav";
    const std::string choice = to_file ? "wav:" + file.string() : GetParam();
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen(choice.c_str()));
    // Staccato at L32: a note of 12 ticks and a gap of 3, so that entry ends fall between the
    // batch ends. Twenty notes are 40 entries: the queue fills and play_tune waits for room.
    const std::string notes = "CDEFGABCDEFGABCDEFGA";
    TuneSettings settings;
    SleepingHost host;
    const auto start = Clock::now();
    play_tune(settings, player, host, "T255 MS L32 MF" + notes);
    const auto returned = Clock::now();
    // Foreground: back once the last note begins, at tick 285; the tick before it at the earliest.
    EXPECT_LE(player.notes_waiting(), 1);
    EXPECT_GE(returned - start, std::chrono::duration<double>(284 * tick_s));
    ASSERT_TRUE(wait_until([&] { return !player.running(); }, 3000ms));
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(300 * tick_s)) << "not faster than real time";
    if (!to_file) return;

    // In the file every entry lies on its own ticks' samples, the queue's refills included.
    const auto last_tick = SquareWave(44100).tick_position(300);
    ASSERT_TRUE(wait_until([&] {
        const auto so_far = read_wav(slurp(file));
        return so_far && so_far->samples.size() > last_tick;
    }, 10000ms));
    audio.reset();
    const auto wav = read_wav(slurp(file));
    ASSERT_TRUE(wav);
    const std::vector<std::int16_t>& x = wav->samples;
    SquareWave wave(44100);
    ASSERT_GT(x.size(), wave.tick_position(300));
    for (std::uint64_t i = 0; i < notes.size(); ++i) {
        const auto begin = static_cast<std::size_t>(wave.tick_position(15 * i));
        const auto gap = static_cast<std::size_t>(wave.tick_position(15 * i + 12));
        const auto end = static_cast<std::size_t>(wave.tick_position(15 * i + 15));
        SCOPED_TRACE(testing::Message() << "note " << i + 1 << ", samples " << begin << "-" << gap << "-" << end);
        // A tone out of silence starts at the start of its cycle, so its first sample is 0.
        EXPECT_EQ(x[begin], 0);
        EXPECT_NE(x[begin + 1], 0);
        EXPECT_NE(x[gap - 1], 0);
        for (std::size_t k = gap; k < end; ++k) ASSERT_EQ(x[k], 0) << "the gap, sample " << k;
    }
    const auto last = find_notes(std::span(x).first(wave.tick_position(300)), 44100);
    ASSERT_EQ(last.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        TonePlayer one;
        TuneSettings s;
        play_tune(s, one, host, "MB O4 L1 " + notes.substr(i, 1));
        one.tick();
        EXPECT_NEAR(last[i].hz, one.speaker().hz(), 1.0) << "note " << i + 1;
    }
}

TEST_P(ClockTiming, AStopAndANewTuneDoNotWaitForTheOldEntrysEnd) {
    TempDir dir;
    const fs::path file = dir.path / "t.wav";
    const bool to_file = std::string(GetParam()) == "wav";
    const std::string choice = to_file ? "wav:" + file.string() : GetParam();
    SharedPlayer player;
    auto audio = AudioOutput::open(player, chosen(choice.c_str()));
    player.queue_tone({ToneEntry::note, 1200, 2032});  // about 2 s
    player.start_player();
    // Stopped once the note sounds (in the file: long enough to be told apart).
    ASSERT_TRUE(wait_until([&] {
        if (!to_file) return player.running();
        const auto so_far = read_wav(slurp(file));
        return so_far && so_far->samples.size() > 0.05 * 44100;
    }, 10000ms));
    player.stop_player();
    player.queue_tone({ToneEntry::note, 10, 3043});
    const auto start = Clock::now();
    player.start_player();
    ASSERT_TRUE(wait_until([&] { return !player.running(); }, 3000ms));
    EXPECT_LT(Clock::now() - start, 1000ms) << "the old entry would have gone on for 2 s";
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(10 * tick_s));
    if (!to_file) return;

    // The new tune follows the cut note in the file, with all its ticks: its samples are those of
    // the note alone, from the new stream's first sample on, once the thread has written them.
    TonePlayer alone;
    alone.queue_tone({ToneEntry::note, 10, 3043});
    alone.start_player();
    SquareWave wave(44100);
    std::vector<std::int16_t> want(wave.tick_position(10));
    wave.render(alone, want);
    std::optional<WavSamples> wav;
    const auto tail_is_the_note = [&] {
        const std::vector<std::int16_t>& x = wav->samples;
        const auto end = static_cast<std::size_t>(
            std::find_if(x.rbegin(), x.rend(), [](std::int16_t v) { return v != 0; }).base() - x.begin());
        return end >= want.size() &&
               std::equal(want.begin(), want.end(), x.begin() + static_cast<std::ptrdiff_t>(end - want.size()));
    };
    EXPECT_TRUE(wait_until([&] { return (wav = read_wav(slurp(file))) && tail_is_the_note(); }, 10000ms));
    audio.reset();
    wav = read_wav(slurp(file));
    ASSERT_TRUE(wav);
    const auto notes = find_notes(wav->samples, 44100);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[0].hz, 587.2, 1.0);
    EXPECT_LT(notes[0].length_s, 1.0);
    EXPECT_NEAR(notes[1].hz, 392.1, 1.0);
    EXPECT_TRUE(tail_is_the_note());
}

INSTANTIATE_TEST_SUITE_P(Generators, ClockTiming, ::testing::Values("none", "wav"));

}  // namespace
}  // namespace kx590
