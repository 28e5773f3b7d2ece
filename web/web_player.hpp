// The tone player in the page, and the clock that ticks it. The page has one thread: the player
// is ticked whenever the program gives the page its event loop back (every wait, and at least
// every service_interval while a tune plays). With sound, the ticks fall on the samples of the
// audio clock as the square wave is made, up to `lead` ahead of what sounds; with no sound, a
// silent clock ticks it on the page's clock at the same pace.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/platform.hpp"
#include "music/player_port.hpp"
#include "music/tone_player.hpp"
#include "sound/square_wave.hpp"

namespace kx590 {

class WebPlayer final : public PlayerPort {
public:
    // As far as the samples run ahead of the sound. More than a device's buffer on the terminal:
    // the page's event loop can be held up for a tenth of a second and more (the terminal
    // emulator's first full paint, a busy machine), and a late block would be a gap in the tune.
    static constexpr std::chrono::milliseconds lead{250};
    // A new tune starts this far ahead of the audio clock, so its first samples arrive in time.
    static constexpr std::chrono::milliseconds start_margin{40};
    static constexpr std::chrono::milliseconds service_interval{25};
    // A tune that starts while the browser starts the sound waits for it this long, as the
    // terminal's tune waits for its device to open, so that it sounds whole; then it goes on
    // silent.
    static constexpr std::chrono::milliseconds sound_grace{500};
    static constexpr std::chrono::milliseconds grace_poll{5};

    bool queue_tone(ToneEntry entry) override { return player_.queue_tone(entry); }
    void start_player() override;
    void stop_player() override;
    std::uint16_t notes_waiting() const override { return player_.notes_waiting(); }
    std::uint16_t ticks_left() const override { return player_.ticks_left(); }
    bool running() const override { return player_.running(); }

    // Brings the player up to the moment `now` on the page's clock, sounding what comes due.
    void service(Microseconds now);
    // When service must run next; nothing while no tune plays.
    std::optional<Microseconds> next_service(Microseconds now) const;

private:
    enum class Stream : std::uint8_t { idle, waiting, audio, silent };

    void begin(Microseconds now);
    void begin_audio(double audio_frame);
    void begin_silent(Microseconds now);
    void play_up_to(double audio_frame);
    void tick_silent(Microseconds now);

    TonePlayer player_;
    Stream stream_ = Stream::idle;
    std::optional<SquareWave> wave_;
    std::vector<std::int16_t> block_;
    double origin_frame_ = 0;  // the audio frame of the stream's first sample
    std::uint64_t written_ = 0;
    double end_frame_ = 0;     // where the last stream's samples end
    Microseconds give_up_{0};  // while waiting for the sound
    Microseconds silent_origin_{0};
    std::uint64_t silent_ticks_ = 0;
};

}  // namespace kx590
