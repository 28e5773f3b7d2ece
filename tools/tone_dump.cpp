// Lists the entries that tune strings put in the tone queue, with their ticks and times, as the
// player sounds them. With no arguments, the start-up tune; otherwise each argument is a string.
//     tone_dump
//     tone_dump "MB T120 L4 MN CDEFG"
#include <cstdio>
#include <string>
#include <vector>

#include "music/start_up_tune.hpp"
#include "music/tone_player.hpp"
#include "music/tune_interpreter.hpp"
#include "runtime/fatal_error.hpp"

namespace {

using namespace kx590;

constexpr double tick_ms = 2048.0 * 1000.0 / 1193180.0;

struct Heard {
    int call;
    ToneEntry entry;
    std::uint64_t start_tick;
};

// Ticks the player as a listener would hear it, writing down each entry it loads.
class Listener final : public TuneWaits {
public:
    explicit Listener(TonePlayer& player) : player_(player) {}

    void act_on_requests() override {}
    // A full queue or a foreground tune: the player goes on meanwhile.
    void wait_a_tick() override { tick(); }

    void tick() {
        const bool was_running = player_.running();
        const std::uint16_t notes = player_.notes_waiting();
        const std::uint16_t left = player_.ticks_left();
        player_.tick();
        if (was_running && left <= 1 && player_.running()) {
            const auto kind = player_.notes_waiting() < notes ? ToneEntry::note : ToneEntry::gap;
            heard.push_back({0, {kind, player_.ticks_left(), player_.speaker().divisor}, ticks});
        }
        ++ticks;
    }

    std::vector<Heard> heard;
    std::uint64_t ticks = 0;

private:
    TonePlayer& player_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> tunes;
    for (int i = 1; i < argc; ++i) tunes.emplace_back(argv[i]);
    if (tunes.empty())
        for (const std::string_view t : start_up_tune) tunes.emplace_back(t);

    TonePlayer player;
    Listener listener(player);
    TuneSettings settings;
    std::vector<std::size_t> queued_by_call;
    std::size_t before = 0;
    int failed_call = 0;
    for (std::size_t call = 0; call < tunes.size() && failed_call == 0; ++call) {
        try {
            play_tune(settings, player, listener, tunes[call]);
        } catch (const RunTimeError&) {
            // What came before the fault stays queued; start it to hear it.
            failed_call = static_cast<int>(call + 1);
            player.start_player();
        }
        const std::size_t now = listener.heard.size() + player.entries_waiting();
        queued_by_call.push_back(now - before);
        before = now;
    }
    while (player.running()) listener.tick();

    std::size_t entry = 0;
    for (std::size_t call = 0; call < queued_by_call.size(); ++call)
        for (std::size_t i = 0; i < queued_by_call[call] && entry < listener.heard.size(); ++i)
            listener.heard[entry++].call = static_cast<int>(call + 1);

    std::printf(" #  call  kind  divisor       Hz   ticks  starts at tick        ms    length ms\n");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < listener.heard.size(); ++i) {
        const Heard& h = listener.heard[i];
        // Counted from the first tick after the player started.
        const auto start = static_cast<long long>(h.start_tick);
        const bool silent = h.entry.divisor == silent_divisor;
        char hz[16] = "-";
        if (!silent) std::snprintf(hz, sizeof hz, "%.2f", timer_hz / double(h.entry.divisor));
        std::printf("%2zu  %4d  %-4s  %7u  %7s  %6u  %14lld  %8.1f  %11.1f\n", i + 1, h.call,
                    h.entry.kind == ToneEntry::note ? (silent ? "rest" : "note") : "gap", h.entry.divisor, hz,
                    h.entry.ticks, start, double(start) * tick_ms, h.entry.ticks * tick_ms);
        total += h.entry.ticks;
    }
    std::printf("%zu entries, %llu ticks, %.1f ms\n", listener.heard.size(), static_cast<unsigned long long>(total),
                double(total) * tick_ms);
    if (failed_call != 0) {
        std::printf("string %d: Illegal function call\n", failed_call);
        return 1;
    }
    return 0;
}
