/*
 * Plays the tune on a thread of its own, which takes ticks from SharedPlayer and makes square-wave
 * samples for waveOut or for a WAV file, or only ticks on a silent clock. AudioOutput::open builds
 * a State that the caller and the thread share; State::run picks the sink and goes over to the
 * silent clock when that sink fails. To stop, end first tells the player, then waits for the
 * thread and joins it. The WAV length is atomic because finalise_wav may be called from another
 * thread while samples are still being appended.
 */
#include "windows/audio_output.hpp"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "native/sound_clock.hpp"
#include "native/wav_playback.hpp"
#include "sound/square_wave.hpp"
#include "sound/wav_format.hpp"
#include "windows/text_io.hpp"
#include "windows/wave_out.hpp"

namespace kx590 {
namespace {

constexpr std::uint32_t output_rate = 44100;
// The device's queue: six blocks of 512 samples, 70 ms.
constexpr std::size_t block_samples = 512;
constexpr int block_count = 6;

// A WAV file whose header is brought up to date after every block.
class WavFile final : public SampleFile {
public:
    // A header for zero data bytes is written at once, so the file is a valid empty WAV before the
    // first block. If that write fails, the unique_ptr closes the handle on the way out.
    static std::unique_ptr<WavFile> create(const std::string& path) {
        const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        std::unique_ptr<WavFile> wav(new WavFile(h));
        const auto header = wav_header(output_rate, 0);
        if (!wav->write_at(header.data(), header.size(), 0)) return nullptr;
        return wav;
    }
    ~WavFile() { CloseHandle(file_); }

    std::uint32_t sample_rate() const override { return output_rate; }
    bool append(std::span<const std::int16_t> samples) override {
        const std::uint32_t before = data_bytes_.load();
        const std::uint64_t bytes = samples.size() * 2;
        // The sum is taken in 64 bits, so it cannot wrap before it meets the limit. A block that
        // would pass the limit is refused whole and leaves the file as it was.
        if (failed_ || before + bytes > wav_max_data_bytes) return false;
        block_.resize(static_cast<std::size_t>(bytes));
        wav_encode(samples, block_.data());
        if (!write_at(block_.data(), block_.size(), wav_header_bytes + before)) {
            failed_ = true;
            return false;
        }
        // The order matters: samples, then the count, then the header, so that the sizes never
        // cover bytes not yet written. A block of 512 samples adds 1024 bytes, so the second block
        // lands at wav_header_bytes + 1024.
        const auto after = static_cast<std::uint32_t>(before + bytes);
        data_bytes_.store(after);
        write_sizes(after);
        return true;
    }
    void finalise() const noexcept { write_sizes(data_bytes_.load()); }

private:
    explicit WavFile(HANDLE h) : file_(h) {}
    // Each write carries its own offset in the OVERLAPPED, so the sample and header writes do not
    // depend on where the file pointer was left. A short write counts as a failure.
    bool write_at(const void* data, std::size_t size, std::uint64_t at) const noexcept {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD written = 0;
        return WriteFile(file_, data, static_cast<DWORD>(size), &written, &where) && written == size;
    }
    void write_sizes(std::uint32_t data_bytes) const noexcept {
        const auto header = wav_header(output_rate, data_bytes);
        write_at(&header[wav_sizes_offset], header.size() - wav_sizes_offset, wav_sizes_offset);
    }

    HANDLE file_;
    std::atomic<std::uint32_t> data_bytes_{0};
    bool failed_ = false;
    std::vector<std::uint8_t> block_;
};

// The default device, opened for each run of the player and closed after it. False when it
// cannot be opened: the silent clock takes over. The calls are the system's unless given, loaded
// when the first run starts.
bool play_to_device(SharedPlayer& player, const WaveOutCalls* given) {
    // Auto-reset, so one wait uses up the signal. Several blocks that finish close together may
    // give a single wake, which is why the loop below looks at every header each time.
    const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = output_rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = output_rate * 2;
    SquareWave wave(output_rate);
    std::vector<SpeakerState> speaker;
    std::array<std::array<std::int16_t, block_samples>, block_count> blocks{};
    const std::uint64_t linger_samples = std::uint64_t{output_rate} * linger_ms / 1000;
    bool opened_once = false;

    const WaveOutCalls* calls = given;
    while (player.begin_run()) {
        if (!calls) calls = system_wave_out();
        HWAVEOUT device = nullptr;
        if (!calls || calls->open(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            CloseHandle(done);
            // Never opened: no device. Opened before: it went away. The tune goes on silent.
            (void)opened_once;
            return false;
        }
        opened_once = true;
        // Zeroed because waveOutPrepareHeader wants dwFlags clear; WHDR_DONE is added only after
        // it. The headers and their blocks must stay in place until unprepared, as the device
        // works on them directly.
        std::array<WAVEHDR, block_count> headers{};
        for (int i = 0; i < block_count; ++i) {
            headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
            headers[i].dwBufferLength = block_samples * 2;
            calls->prepare(device, &headers[i], sizeof(WAVEHDR));
            headers[i].dwFlags |= WHDR_DONE;  // free to fill
        }
        wave.restart();
        std::uint64_t written = 0;
        constexpr std::uint64_t not_idle = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t silent_from = not_idle;
        bool failed = false;
        for (;;) {
            if (!player.in_run()) {
                // A stop: silence at once.
                calls->reset(device);
                break;
            }
            const bool idle = !player.now().running;
            // silent_from holds the sample count at which the player was first seen idle. If that
            // is 10240, draining starts once written reaches 10240 + linger_samples; a tune that
            // starts before then clears the mark, and the device stays open for it.
            if (!idle) silent_from = not_idle;
            else if (silent_from == not_idle) silent_from = written;
            const bool draining = idle && written - silent_from >= linger_samples;
            bool queued = false;
            // The device plays blocks in the order they are written, not in array order. If
            // headers 0 and 5 are both free, 0 gets the next samples and 5 the ones after them.
            for (auto& header : headers) {
                if (!(header.dwFlags & WHDR_DONE)) {
                    queued = true;
                    continue;
                }
                if (draining) continue;
                auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
                const std::span<std::int16_t> block(samples, block_samples);
                // The speaker states are made just before the block is rendered, so the player
                // runs ahead of the sound by no more than the queue.
                speaker.resize(wave.ticks_within(block_samples) + 1);
                player.tick_into(speaker);
                wave.render(speaker, block);
                // Cleared before the write: once the device has the block it sets this flag
                // itself, and clearing it afterwards could wipe out a finish and lose the block
                // for the rest of the run.
                header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
                if (calls->write(device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
                    failed = true;
                    break;
                }
                written += block_samples;
                queued = true;
            }
            // While draining no block is refilled, so an empty queue means that everything written
            // has sounded.
            if (failed || (draining && !queued)) break;
            const HANDLE wakes[] = {done, static_cast<HANDLE>(player.wake_event())};
            // The result is not needed, since the loop examines the player and all headers again
            // after any wake. The 100 ms limit does the same when no signal comes.
            WaitForMultipleObjects(2, wakes, FALSE, 100);
        }
        // Blocks still queued cannot be unprepared; the reset hands them back first. The stop path
        // has already reset, and a drained run has nothing queued.
        if (failed) calls->reset(device);
        for (auto& header : headers) calls->unprepare(device, &header, sizeof(WAVEHDR));
        calls->close(device);
        if (failed) {
            CloseHandle(done);
            return false;
        }
    }
    CloseHandle(done);
    return true;
}

}  // namespace

// The thread holds its own shared_ptr to this, so a detached thread still finds its State after
// the AudioOutput is gone. The player is only a reference and has to outlive the thread.
struct AudioOutput::State {
    // The event is manual-reset: once set it stays set, so a repeated end does not wait again.
    State(SharedPlayer& p, WindowsAudioChoice c, const WaveOutCalls* w)
        : player(p), choice(std::move(c)), wave_out(w), finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~State() {
        if (finished) CloseHandle(finished);
    }
    void run() {
        if (choice.kind == WindowsAudioChoice::Kind::device) {
            driver = Driver::device;
            // True means begin_run found no further run, so the thread is done. False leaves the
            // player to the silent clock, as does a WAV choice whose file could not be created.
            if (play_to_device(player, wave_out)) return;
        } else if (wav) {
            if (play_to_wav(*wav, player)) return;
        }
        driver = Driver::silent;
        run_silent_clock(player);
    }

    SharedPlayer& player;
    WindowsAudioChoice choice;
    const WaveOutCalls* wave_out;
    HANDLE finished;  // set when the thread has nothing more to do
    std::unique_ptr<WavFile> wav;
    std::atomic<Driver> driver{Driver::starting};
    std::thread thread;
};

// Tries the same CreateFileW call as WavFile::create, so an existing file at the path is already
// emptied here.
std::optional<std::string> AudioOutput::problem(const WindowsAudioChoice& choice) {
    if (choice.kind != WindowsAudioChoice::Kind::wav) return std::nullopt;
    // The run creates it again, empty, when it starts the sound.
    const HANDLE h = CreateFileW(widen(choice.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "the file cannot be created: " + system_message(GetLastError());
    CloseHandle(h);
    return std::nullopt;
}

std::unique_ptr<AudioOutput> AudioOutput::open(SharedPlayer& player, const WindowsAudioChoice& choice,
                                               const WaveOutCalls* wave_out) {
    auto state = std::make_shared<State>(player, choice, wave_out);
    if (choice.kind == WindowsAudioChoice::Kind::wav) state->wav = WavFile::create(choice.path);
    // Set before the thread starts, so driver() is already right for these choices when open
    // returns. A device stays at starting until the thread runs.
    if (choice.kind != WindowsAudioChoice::Kind::device) state->driver = state->wav ? Driver::wav : Driver::silent;
    try {
        state->thread = std::thread([s = state] {
            // Keeps 64 KiB of this thread's stack available to handle a stack overflow.
            ULONG guarantee = 64 * 1024;
            SetThreadStackGuarantee(&guarantee);
            s->run();
            if (s->finished) SetEvent(s->finished);
        });
    } catch (const std::system_error&) {
        // No thread: the player is ticked on the program's calls, silent, at the same pace, and
        // no wait on the queue hangs on a thread that is not there.
        state->driver = Driver::silent;
        player.tick_on_calls();
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(state)));
}

bool AudioOutput::end(std::chrono::milliseconds bound) {
    state_->player.end_sound();
    // Not joinable means that no thread was started or that an earlier end has joined it.
    if (!state_->thread.joinable()) return true;
    // An overlong bound is cut to about 24.8 days, so it neither wraps in the DWORD nor becomes
    // INFINITE.
    const auto ms = static_cast<DWORD>(std::min<std::int64_t>(bound.count(), 0x7FFFFFFF));
    // After false the thread is still joinable, so end may be called again.
    if (state_->finished && WaitForSingleObject(state_->finished, ms) != WAIT_OBJECT_0) return false;
    state_->thread.join();
    return true;
}

// After a successful end the second call returns at once. The detach is needed because destroying
// a joinable std::thread terminates the process.
AudioOutput::~AudioOutput() {
    // A thread still held in the driver after a bounded end is left to the end of the process.
    if (!end(std::chrono::milliseconds(hung_bound_ms))) state_->thread.detach();
}

AudioOutput::Driver AudioOutput::driver() const { return state_->driver.load(); }

void AudioOutput::finalise_wav() const noexcept {
    if (state_->wav) state_->wav->finalise();
}

}  // namespace kx590
