// The bytes of a 16-bit mono PCM WAV file: its header for a given length, and samples as the
// file holds them. The host's file writer puts them on disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace kx590 {

inline constexpr std::size_t wav_header_bytes = 44;
// Where the two sizes are: from the RIFF size to the end of the header, everything that changes
// as the file grows.
inline constexpr std::size_t wav_sizes_offset = 4;
// The RIFF size field must hold 36 + the data.
inline constexpr std::uint32_t wav_max_data_bytes = std::numeric_limits<std::uint32_t>::max() - 36 - 1;

// The header of a file whose data chunk holds `data_bytes` of samples.
std::array<std::uint8_t, wav_header_bytes> wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes) noexcept;

// The samples little-endian, whatever the host: 2 bytes each, into `out`.
void wav_encode(std::span<const std::int16_t> samples, std::uint8_t* out) noexcept;

}  // namespace kx590
