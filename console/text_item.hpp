// The one text item that an entry takes from its accepted line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx590 {

// The item, or nothing when more follows it on the line (the entry asks again).
std::optional<std::string> take_text_item(std::string_view line);

}  // namespace kx590
