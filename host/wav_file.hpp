// A 16-bit mono WAV file written as the samples come. The header is brought up to date after
// every block, so the file is complete and valid whenever the program stops, even killed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "native/wav_playback.hpp"
#include "sound/wav_format.hpp"

namespace kx590 {

class WavFile final : public SampleFile {
public:
    // Creates or empties the file and writes its header; nullptr when it cannot be created or
    // written, with the reason in `why` when given. The process's file size limit (ulimit -f)
    // is a size it never writes past.
    static std::unique_ptr<WavFile> create(const char* path, std::uint32_t sample_rate, std::string* why = nullptr);
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Writes the samples, then the sizes in the header. False once the file cannot take more:
    // what fits under the file size limit is written first.
    bool append(std::span<const std::int16_t> samples) override;
    // Why the file stopped taking samples (errno: ENOSPC, EFBIG at the size limit...), or 0.
    int failure() const { return failure_.load(); }

    // Async-signal-safe: writes the header's sizes for every sample written so far.
    void finalise_from_signal() const noexcept;

    std::uint32_t sample_rate() const override { return rate_; }
    std::uint64_t samples_written() const { return data_bytes_.load() / 2; }

    static constexpr std::size_t header_bytes = wav_header_bytes;

private:
    WavFile(int fd, std::uint32_t sample_rate, std::uint64_t limit) : fd_(fd), rate_(sample_rate), limit_(limit) {}
    void write_sizes(std::uint32_t data_bytes) const noexcept;

    int fd_;
    std::uint32_t rate_;
    std::uint64_t limit_;  // the file size limit in bytes
    // Read by a signal handler on any thread.
    std::atomic<std::uint32_t> data_bytes_{0};
    std::atomic<int> failure_{0};

    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

}  // namespace kx590
