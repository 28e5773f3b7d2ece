// How closely the sound thread keeps the player to the wall clock, through each tone generator
// that paces itself (the silent clock, the WAV file writer): how late each note is taken, when a
// foreground tune returns, where a stop cuts the file, how soon a new tune after a stop plays
// out. Tests check the same in ticks and sample positions; the wall-clock figures are here.
// Run by hand; the figures go into docs/benchmarks.md.
//     build/bench/bench_sound_timing [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_output.hpp"
#include "host/shared_player.hpp"
#include "music/tune_interpreter.hpp"
#include "tests/support/temp_files.hpp"
#include "tests/support/wav_analysis.hpp"

namespace {

using namespace kx590;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Player = SharedPlayer;

constexpr double tick_ms = 2048.0 * 1000.0 / 1193180.0;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The program's waits, in real time.
struct SleepingHost : TuneWaits {
    void act_on_requests() override {}
    void wait_a_tick() override { std::this_thread::sleep_for(1717us); }
};

// The program's way to the player, counting the notes it queued: with the count of notes
// waiting, it tells how many the player has taken.
struct CountingPort final : PlayerPort {
    explicit CountingPort(Player& player) : p(player) {}
    bool queue_tone(ToneEntry entry) override {
        if (!p.queue_tone(entry)) return false;
        if (entry.kind == ToneEntry::note) ++notes_queued;
        return true;
    }
    void start_player() override { p.start_player(); }
    void stop_player() override { p.stop_player(); }
    std::uint16_t notes_waiting() const override { return p.notes_waiting(); }
    std::uint16_t ticks_left() const override { return p.ticks_left(); }
    bool running() const override { return p.running(); }
    // Read before the count waiting, so that a note queued in between is never taken for one
    // taken.
    int notes_taken() const {
        const int queued = notes_queued.load();
        return queued - p.notes_waiting();
    }

    Player& p;
    std::atomic<int> notes_queued{0};
};

std::string choice_for(const std::string& generator, const std::filesystem::path& dir) {
    return generator == "wav" ? "wav:" + (dir / "t.wav").string() : generator;
}

// KX590_AUDIO read as main reads it.
kx590::AudioChoice chosen(const char* value) {
    kx590::SettingValues values;
    values.kx590_audio = value;
    return kx590::read_settings(values).audio.value();
}

struct EntryTiming {
    double median_late_ms = 0;
    double worst_late_ms = 0;
    int seen = 0;
    double foreground_ms = 0;  // the return after the last note began
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Staccato at L32: a note of 12 ticks and a gap of 3, so that entry ends fall between the
// batch ends; twenty notes are 40 entries, so the queue fills and play_tune waits for room.
// Note m begins on tick 15 m; each is timed from the moment a watcher sees it taken, against
// the note seen earliest for its tick.
EntryTiming entry_timing(const std::string& generator) {
    kx590::test::TempDir dir;
    Player player;
    auto audio = AudioOutput::open(player, chosen(choice_for(generator, dir.path).c_str()));
    CountingPort port(player);
    std::vector<std::pair<int, Clock::time_point>> taken;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        int last = 0;
        while (watching.load()) {
            const int now = port.notes_taken();
            if (now > last) taken.push_back({now - 1, Clock::now()}), last = now;
            std::this_thread::sleep_for(100us);
        }
    });
    TuneSettings settings;
    SleepingHost host;
    play_tune(settings, port, host, "T255 MS L32 MFCDEFGABCDEFGABCDEFGA");
    const auto returned = Clock::now();
    while (player.running()) std::this_thread::sleep_for(1ms);
    watching = false;
    watcher.join();

    EntryTiming t;
    if (taken.empty()) return t;
    const Clock::time_point first = taken.front().second;
    double offset = 1e9;
    for (const auto& [m, at] : taken) offset = std::min(offset, ms_between(first, at) - 15 * m * tick_ms);
    std::vector<double> late;
    for (const auto& [m, at] : taken) late.push_back(ms_between(first, at) - 15 * m * tick_ms - offset);
    t.median_late_ms = median(late);
    t.worst_late_ms = *std::max_element(late.begin(), late.end());
    t.seen = static_cast<int>(taken.size());
    t.foreground_ms = ms_between(first, returned) - offset - 285 * tick_ms;
    return t;
}

// A note of 2 s stopped after 150 ms: how much longer than the wall time from start to stop it
// is in the file.
double stop_cut_ms() {
    kx590::test::TempDir dir;
    Player player;
    auto audio = AudioOutput::open(player, chosen(choice_for("wav", dir.path).c_str()));
    player.queue_tone({ToneEntry::note, 1200, 2032});
    const auto start = Clock::now();
    player.start_player();
    std::this_thread::sleep_for(150ms);
    const auto stop = Clock::now();
    player.stop_player();
    std::this_thread::sleep_for(100ms);
    audio.reset();
    const auto wav = read_wav(kx590::test::slurp(dir.path / "t.wav"));
    if (!wav) return 0;
    const auto notes = find_notes(wav->samples, wav->sample_rate);
    return notes.size() == 1 ? notes[0].length_s * 1e3 - ms_between(start, stop) : 0;
}

// A stop 50 ms into a 2 s note, and at once a new tune of 10 ticks: how much longer than its
// 10 ticks the new tune takes to play out.
double after_stop_ms(const std::string& generator) {
    kx590::test::TempDir dir;
    Player player;
    auto audio = AudioOutput::open(player, chosen(choice_for(generator, dir.path).c_str()));
    player.queue_tone({ToneEntry::note, 1200, 2032});
    player.start_player();
    std::this_thread::sleep_for(50ms);
    player.stop_player();
    player.queue_tone({ToneEntry::note, 10, 3043});
    const auto start = Clock::now();
    player.start_player();
    while (player.running()) std::this_thread::sleep_for(100us);
    return ms_between(start, Clock::now()) - 10 * tick_ms;
}

struct Range {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void print(const char* what) const {
        std::printf("  %-44s median %7.3f ms, range %7.3f to %7.3f ms\n", what, median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const std::string generator : {"none", "wav"}) {
        Range median_late, worst_late, foreground, after_stop, cut;
        int seen = 20;
        for (int r = 0; r < runs; ++r) {
            const EntryTiming t = entry_timing(generator);
            median_late.add(t.median_late_ms);
            worst_late.add(t.worst_late_ms);
            foreground.add(t.foreground_ms);
            seen = std::min(seen, t.seen);
            after_stop.add(after_stop_ms(generator));
            if (generator == "wav") cut.add(stop_cut_ms());
        }
        std::printf("%s, %d runs (at least %d of 20 notes seen taken in each):\n",
                    generator == "wav" ? "WAV file writer" : "silent clock", runs, seen);
        median_late.print("a note taken late, median of a run");
        worst_late.print("a note taken late, worst of a run");
        foreground.print("foreground back after its last note began");
        after_stop.print("new 10-tick tune after a stop, beyond 10 ticks");
        if (generator == "wav") cut.print("stopped note in the file, beyond start-stop");
    }
    return 0;
}
