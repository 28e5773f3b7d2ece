#include "host/wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace kx590 {
namespace {

constexpr std::size_t riff_size_offset = 4;
constexpr std::size_t data_size_offset = 40;
// The RIFF size field must hold 36 + the data.
constexpr std::uint32_t max_data_bytes = std::numeric_limits<std::uint32_t>::max() - 36 - 1;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool write_all(int fd, const void* data, std::size_t size, std::size_t at) {
    auto offset = static_cast<off_t>(at);
    auto p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

std::unique_ptr<WavFile> WavFile::create(const char* path, std::uint32_t sample_rate) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::unique_ptr<WavFile> wav(new WavFile(fd, sample_rate));
    auto& h = wav->header_;
    const auto tag = [&](std::size_t at, const char* four) {
        for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(four[i]);
    };
    tag(0, "RIFF");
    put32(&h[4], 36);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], sample_rate);
    put32(&h[28], sample_rate * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    tag(36, "data");
    put32(&h[40], 0);
    if (!write_all(fd, h.data(), h.size(), 0)) return nullptr;
    return wav;
}

WavFile::~WavFile() { ::close(fd_); }

// One write of everything from the RIFF size to the data size.
void WavFile::write_sizes(std::uint32_t data_bytes) const noexcept {
    std::array<std::uint8_t, header_bytes> h = header_;
    put32(&h[riff_size_offset], 36 + data_bytes);
    put32(&h[data_size_offset], data_bytes);
    write_all(fd_, &h[riff_size_offset], header_bytes - riff_size_offset, riff_size_offset);
}

bool WavFile::append(std::span<const std::int16_t> samples) {
    const std::uint32_t before = data_bytes_.load();
    const std::uint64_t bytes = samples.size() * 2;
    if (failed_ || before + bytes > max_data_bytes) return false;
    // Little-endian on disk, whatever the host; a block of the sound thread's in one write.
    std::array<std::uint8_t, 8192> block;
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::size_t n = std::min(samples.size() - done, block.size() / 2);
        for (std::size_t i = 0; i < n; ++i) put16(&block[2 * i], static_cast<std::uint16_t>(samples[done + i]));
        if (!write_all(fd_, block.data(), 2 * n, header_bytes + before + 2 * done)) {
            failed_ = true;
            return false;
        }
        done += n;
    }
    // Samples first, sizes after: a file cut off between the two is still valid, one block short.
    const auto after = static_cast<std::uint32_t>(before + bytes);
    data_bytes_.store(after);
    write_sizes(after);
    return true;
}

void WavFile::finalise_from_signal() const noexcept { write_sizes(data_bytes_.load()); }

}  // namespace kx590
