/*
 * Carries a conversion run's bytes straight through the standard descriptors, going on after
 * interrupted calls and partial writes. A failed read or output write leaves its errno in error_,
 * and failure() turns that into text, so it tells something only after such a failure.
 */
#include "host/conversion_streams.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx590 {
namespace {

// False with errno set when the descriptor took not all of it.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::size_t> PosixConversionStreams::read_input(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return std::nullopt;
        }
        // Zero passes through as the end of input, distinct from the empty optional of a failed
        // read.
        return static_cast<std::size_t>(n);
    }
}

bool PosixConversionStreams::write_output(std::string_view bytes) {
    if (write_all(STDOUT_FILENO, bytes)) return true;
    error_ = errno;
    return false;
}

void PosixConversionStreams::write_error(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

std::string PosixConversionStreams::failure() const { return std::strerror(error_); }

}  // namespace kx590
