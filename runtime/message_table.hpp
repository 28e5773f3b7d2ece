// The texts of run-time errors and of the report, break notice and end prompt, in one table.
#pragma once

#include <string_view>

namespace kx590 {

// Numbers of the texts that are not errors; they live in the same table, above the errors.
namespace message {
inline constexpr int in = 256;
inline constexpr int module = 257;
inline constexpr int at_address = 258;
inline constexpr int break_notice = 259;
inline constexpr int end_prompt = 260;
}  // namespace message

// The first entry with the number; an error number without an entry gives "Unprintable error".
std::string_view message_text(int number);

}  // namespace kx590
