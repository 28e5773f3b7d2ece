// The converter's entry and main loop: splash screen, menu, dialogue, again-question, exit screen.
#pragma once

#include "converter/menu.hpp"
#include "converter/run_context.hpp"

namespace kx590 {

// Never returns: the run ends through end_program or another end of the frame.
[[noreturn]] void run_converter(RunContext& run);

// Start-up: the splash screen with the tune queued, one key, then the menu's state.
void show_splash(RunContext& run);
void set_up_menu(MenuState& menu, Language language);

enum class Again { again, stop };
Again ask_again(RunContext& run);

[[noreturn]] void show_exit_screen(RunContext& run);

}  // namespace kx590
