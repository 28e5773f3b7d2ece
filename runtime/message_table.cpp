#include "runtime/message_table.hpp"

#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

struct Message {
    int number;
    std::string_view text;
};

// Searched from the start; only the errors this program can raise have texts of their own.
constexpr Message message_table[] = {
    {error::illegal_function_call, "Illegal function call"},
    {error::overflow, "Overflow"},
    {error::division_by_zero, "Division by zero"},
    {error::type_mismatch, "Type mismatch"},
    {error::input_past_end, "Input past end of file"},
    {error::unprintable, "Unprintable error"},
    {message::in, " in "},
    {message::module, "module "},
    {message::at_address, " at address "},
    {message::break_notice, "*Break*"},
    {message::end_prompt, "Hit any key to return to system"},
};

}  // namespace

std::string_view message_text(int number) {
    for (const auto& m : message_table)
        if (m.number == number) return m.text;
    return message_text(error::unprintable);
}

}  // namespace kx590
