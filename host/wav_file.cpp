#include "host/wav_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kx590 {
namespace {

bool write_all(int fd, const void* data, std::size_t size, std::size_t at) noexcept {
    auto offset = static_cast<off_t>(at);
    auto p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The file size limit: a write that starts past it raises SIGXFSZ, which would end the program.
std::uint64_t file_size_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur;
}

}  // namespace

std::unique_ptr<WavFile> WavFile::create(const char* path, std::uint32_t sample_rate, std::string* why) {
    // Non-blocking: a FIFO with no reader would hold the open forever. A FIFO with one, a device
    // or a socket is no file to seek back into for the header: refused.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0 && errno == ENXIO) {
        if (why) *why = "not a regular file";
        return nullptr;
    }
    if (fd < 0) {
        if (why) *why = "the file cannot be created: " + std::string(std::strerror(errno));
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = "not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<WavFile> wav(new WavFile(fd, sample_rate, file_size_limit()));
    const auto header = wav_header(sample_rate, 0);
    if (header.size() > wav->limit_) errno = EFBIG;
    if (header.size() > wav->limit_ || !write_all(fd, header.data(), header.size(), 0)) {
        // A full disk, a size limit below the header.
        if (why) *why = "the file cannot be written: " + std::string(std::strerror(errno));
        return nullptr;
    }
    return wav;
}

WavFile::~WavFile() { ::close(fd_); }

// One write of everything from the RIFF size to the data size.
void WavFile::write_sizes(std::uint32_t data_bytes) const noexcept {
    const auto header = wav_header(rate_, data_bytes);
    write_all(fd_, &header[wav_sizes_offset], header.size() - wav_sizes_offset, wav_sizes_offset);
}

bool WavFile::append(std::span<const std::int16_t> samples) {
    const std::uint32_t before = data_bytes_.load();
    if (failure_.load() != 0) return false;
    // What fits under the size limit goes in first; then the file is full.
    const std::uint64_t room = limit_ > header_bytes + before ? (limit_ - header_bytes - before) / 2 : 0;
    const bool cut = samples.size() > room;
    if (cut) samples = samples.first(static_cast<std::size_t>(room));
    const std::uint64_t bytes = samples.size() * 2;
    if (before + bytes > wav_max_data_bytes) return false;
    // A block of the sound thread's in one write.
    std::array<std::uint8_t, 8192> block;
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::size_t n = std::min(samples.size() - done, block.size() / 2);
        wav_encode(samples.subspan(done, n), block.data());
        if (!write_all(fd_, block.data(), 2 * n, header_bytes + before + 2 * done)) {
            failure_ = errno != 0 ? errno : EIO;
            return false;
        }
        done += n;
    }
    // Samples first, sizes after: a file cut off between the two is still valid, one block short.
    const auto after = static_cast<std::uint32_t>(before + bytes);
    data_bytes_.store(after);
    write_sizes(after);
    if (cut) failure_ = EFBIG;
    return !cut;
}

void WavFile::finalise_from_signal() const noexcept { write_sizes(data_bytes_.load()); }

}  // namespace kx590
