// The converter's menu drawn by the program's own draw_menu, on a console of its own: for
// renderer tests and benchmarks that need a real menu screen without a whole run.
#pragma once

#include <cstddef>

#include "console/console.hpp"
#include "converter/menu.hpp"
#include "converter/program_flow.hpp"
#include "music/tone_player.hpp"
#include "runtime/arithmetic.hpp"
#include "tests/support/fake_platform.hpp"

namespace kx590::test {

class MenuScreen {
public:
    explicit MenuScreen(Language language = Language::russian) {
        run_.language = language;
        set_up_menu(menu_, language);
        console_.clear_screen();
    }
    MenuScreen(const MenuScreen&) = delete;
    MenuScreen& operator=(const MenuScreen&) = delete;

    // Everything drawn over what is there, the bar on entry `selection`.
    TextScreen& draw(int selection) {
        menu_.selection = static_cast<float>(selection);
        draw_menu(run_, menu_);
        return console_.screen();
    }
    TextScreen& screen() { return console_.screen(); }
    // Entries count from 1, as in the menu.
    const MenuEntry& entry(int number) const { return menu_.entries[static_cast<std::size_t>(number - 1)]; }

private:
    FakePlatform platform_;
    TonePlayer player_;
    Console console_{platform_, player_};
    RunContext run_{console_, arithmetic_engine(true), player_};
    MenuState menu_;
};

}  // namespace kx590::test
