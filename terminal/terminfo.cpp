#include "terminal/terminfo.hpp"

#include <cstdint>

namespace kx590 {
namespace {

// The header's six little-endian shorts: magic, then the sizes of the names, booleans, numbers,
// strings and string table. The newer magic stores numbers in 32 bits.
constexpr int magic_16 = 0432;
constexpr int magic_32 = 01036;
constexpr int header_shorts = 6;
// "colors" among the numeric capabilities.
constexpr int max_colors_index = 13;

int read_le(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = size; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    // Negative numbers mark an absent (-1) or cancelled (-2) capability.
    if (size == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<int> terminfo_colours(std::string_view entry) {
    if (entry.size() < header_shorts * 2) return std::nullopt;
    const int magic = read_le(entry, 0, 2);
    if (magic != magic_16 && magic != magic_32) return std::nullopt;
    const int names = read_le(entry, 2, 2);
    const int booleans = read_le(entry, 4, 2);
    const int numbers = read_le(entry, 6, 2);
    if (names < 0 || booleans < 0 || numbers < 0) return std::nullopt;
    const std::size_t number_size = magic == magic_32 ? 4 : 2;
    std::size_t at = header_shorts * 2 + static_cast<std::size_t>(names) + static_cast<std::size_t>(booleans);
    // The numbers start on an even byte.
    at += at % 2;
    if (numbers <= max_colors_index) return 0;
    const std::size_t colours_at = at + max_colors_index * number_size;
    if (colours_at + number_size > entry.size()) return std::nullopt;
    const int colours = read_le(entry, colours_at, number_size);
    return colours < 0 ? 0 : colours;
}

}  // namespace kx590
