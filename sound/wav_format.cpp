/*
 * Builds the header of a 16-bit mono PCM stream and writes its samples, low byte first on any
 * host.
 */
#include "sound/wav_format.hpp"

namespace kx590 {
namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void tag(std::uint8_t* p, const char (&four)[5]) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(four[i]);
}

}  // namespace

std::array<std::uint8_t, wav_header_bytes> wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes) noexcept {
    std::array<std::uint8_t, wav_header_bytes> h{};
    tag(&h[0], "RIFF");
    // Counts the bytes after this field: 44 of header less the first 8, plus the data.
    put32(&h[4], 36 + data_bytes);
    tag(&h[8], "WAVE");
    tag(&h[12], "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], sample_rate);
    // Bytes per second, at two a sample: 44100 gives 88200.
    put32(&h[28], sample_rate * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    tag(&h[36], "data");
    put32(&h[40], data_bytes);
    return h;
}

// `out` needs room for two bytes a sample; -2 is written as FE FF.
void wav_encode(std::span<const std::int16_t> samples, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < samples.size(); ++i) put16(out + 2 * i, static_cast<std::uint16_t>(samples[i]));
}

}  // namespace kx590
