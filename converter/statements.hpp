// The converter's statements that can fail, by number: a run-time error report names the one
// that was running, the same number on every run and host.
#pragma once

#include <cstdint>

#include "converter/run_context.hpp"

namespace kx590 {

enum class Statement : std::uint16_t {
    splash_clear = 0x10,
    start_tune = 0x18,
    splash_texts = 0x20,
    splash_key = 0x28,
    menu_load = 0x30,
    menu_entry = 0x40,
    menu_texts = 0x48,
    menu_poll = 0x50,
    dialogue_screen = 0x60,
    dialogue_input = 0x68,
    dialogue_store_input = 0x70,
    dialogue_convert = 0x78,
    dialogue_result = 0x80,
    dialogue_wait = 0x88,
    again_question = 0x90,
    again_key = 0x98,
    exit_screen = 0xA0,
};

inline void at(RunContext& run, Statement statement) { run.statement = static_cast<std::uint16_t>(statement); }

}  // namespace kx590
