#include "web/web_player.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "web/page_bridge.hpp"

namespace kx590 {
namespace {

// The most samples made and sent at once.
constexpr std::size_t block_samples = 4096;

// Whole frames, so that one stream's samples follow the last's without a seam.
double frames_in(std::chrono::milliseconds span, int rate) {
    return std::ceil(double(rate) * double(span.count()) / 1000.0);
}

}  // namespace

void WebPlayer::start_player() {
    const bool was_running = player_.running();
    player_.start_player();
    if (!was_running && player_.running()) begin(Microseconds(static_cast<std::int64_t>(page::now_ms() * 1000)));
}

void WebPlayer::stop_player() {
    player_.stop_player();
    // What was made ahead of the sound goes too: the speaker is silent at once.
    page::cut_samples();
    stream_ = Stream::idle;
    end_frame_ = 0;
}

void WebPlayer::begin(Microseconds now) {
    if (const double frame = page::audio_frame(); frame >= 0) return begin_audio(frame);
    if (!page::audio_starting()) return begin_silent(now);
    stream_ = Stream::waiting;
    give_up_ = now + std::chrono::duration_cast<Microseconds>(sound_grace);
}

void WebPlayer::begin_audio(double frame) {
    const int rate = page::audio_rate();
    if (!wave_ || wave_->sample_rate() != static_cast<std::uint32_t>(rate)) wave_.emplace(static_cast<std::uint32_t>(rate));
    wave_->restart();
    // After the end of the last tune's samples, which may still be sounding.
    origin_frame_ = std::max(std::ceil(frame) + frames_in(start_margin, rate), end_frame_);
    written_ = 0;
    stream_ = Stream::audio;
    play_up_to(frame);
}

void WebPlayer::begin_silent(Microseconds now) {
    silent_origin_ = now;
    silent_ticks_ = 0;
    stream_ = Stream::silent;
    tick_silent(now);
}

void WebPlayer::service(Microseconds now) {
    if (stream_ == Stream::waiting) {
        if (const double frame = page::audio_frame(); frame >= 0) {
            begin_audio(frame);
        } else if (now >= give_up_ || !page::audio_starting()) {
            begin_silent(now);
        }
    } else if (stream_ == Stream::audio) {
        const double frame = page::audio_frame();
        if (frame >= 0) return play_up_to(frame);
        // The sound went away mid-tune: the tune goes on, silent, from where the samples end.
        begin_silent(now);
    } else if (stream_ == Stream::silent) {
        tick_silent(now);
    }
}

void WebPlayer::play_up_to(double audio_frame) {
    const int rate = static_cast<int>(wave_->sample_rate());
    // Behind the sound (the page was busy or hidden): go on from now, as a device's stream does
    // after an underrun, instead of sending samples that would never sound.
    const double next = origin_frame_ + double(written_);
    if (next < audio_frame) origin_frame_ += std::ceil(audio_frame - next) + frames_in(start_margin, rate);
    const double target = audio_frame + frames_in(lead, rate) - origin_frame_;
    while (double(written_) < target) {
        const auto n = static_cast<std::size_t>(std::min(target - double(written_), double(block_samples)));
        if (n == 0) break;
        block_.resize(n);
        wave_->render(player_, block_);
        page::play_samples(block_, origin_frame_ + double(written_));
        written_ += n;
        if (!player_.running()) {
            // The tune ran dry: the rest of this block is the silence after it.
            stream_ = Stream::idle;
            end_frame_ = origin_frame_ + double(written_);
            return;
        }
    }
}

void WebPlayer::tick_silent(Microseconds now) {
    // Tick k falls k x 2048 / 1193180 s after the start; the first at once.
    const auto since = static_cast<std::uint64_t>(std::max<std::int64_t>(0, (now - silent_origin_).count()));
    const std::uint64_t due = since * timer_hz / (std::uint64_t{player_tick_cycles} * 1'000'000) + 1;
    while (silent_ticks_ < due && player_.running()) player_.tick(), ++silent_ticks_;
    if (!player_.running()) stream_ = Stream::idle;
}

std::optional<Microseconds> WebPlayer::next_service(Microseconds now) const {
    if (stream_ == Stream::idle) return std::nullopt;
    return now + std::chrono::duration_cast<Microseconds>(stream_ == Stream::waiting ? grace_poll : service_interval);
}

}  // namespace kx590
