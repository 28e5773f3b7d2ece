// What a compiled terminfo entry says of a terminal's colours. The host finds and reads the file;
// this only reads its bytes.
#pragma once

#include <optional>
#include <string_view>

namespace kx590 {

// The entry's colour count, 0 when it has none; nothing when the bytes are no terminfo entry.
std::optional<int> terminfo_colours(std::string_view entry);

}  // namespace kx590
