#include "converter/program_flow.hpp"

#include "converter/dialogue.hpp"
#include "converter/statements.hpp"
#include "converter/texts.hpp"
#include "music/start_up_tune.hpp"
#include "runtime/fatal_error.hpp"
#include "converter/program_reset.hpp"

namespace kx590 {

void show_splash(RunContext& run) {
    Console& console = run.console;
    at(run, Statement::splash_clear);
    console.clear_screen();
    reset_program(run);
    close_all_files(run);

    // The tune plays in the background; the splash screen goes on at once.
    at(run, Statement::start_tune);
    for (const std::string_view tune : start_up_tune) play_tune(run.tune, run.player, run.console, tune);

    at(run, Statement::splash_texts);
    const texts::TextSet& t = run.texts();
    console.locate(2, t.title.column);
    console.print_line(t.title.text);
    console.locate(5, t.greeting.column);
    console.print_line(t.greeting.text);
    console.locate(7, t.about_1.column);
    console.print_line(t.about_1.text);
    console.locate(8, t.about_2.column);
    console.print_line(t.about_2.text);
    console.locate(15, t.press_any_key.column);
    console.print_line(t.press_any_key.text);

    // Any key will do; an extended key gives only its 0, and nothing of it reaches the menu.
    at(run, Statement::splash_key);
    run.console.read_key_byte();
}

void set_up_menu(MenuState& menu, Language language) {
    menu = MenuState{};
    load_menu_table(menu, language);
}

Again ask_again(RunContext& run) {
    Console& console = run.console;
    for (;;) {
        at(run, Statement::again_question);
        console.clear_screen();
        console.locate(2, std::nullopt);
        console.print_line(run.texts().again_question);
        // The key that ended the wait on the result screen is still in the type-ahead: it answers.
        at(run, Statement::again_key);
        switch (run.console.read_key_byte()) {
        case 'Y':
        case 'y': console.clear_screen(); return Again::again;
        case 'N':
        case 'n':
        case 'Q':
        case 'q': return Again::stop;
        default: break;
        }
    }
}

void show_exit_screen(RunContext& run) {
    Console& console = run.console;
    at(run, Statement::exit_screen);
    console.clear_screen();
    // Cuts off the tune if it is still playing, before the exit texts appear.
    reset_program(run);
    close_all_files(run);
    const texts::TextSet& t = run.texts();
    console.locate(2, t.title_with_maker.column);
    console.print_line(t.title_with_maker.text);
    console.locate(5, t.rights.column);
    console.print_line(t.rights.text);
    end_program();
}

void run_converter(RunContext& run) {
    show_splash(run);
    MenuState menu;
    at(run, Statement::menu_load);
    set_up_menu(menu, run.language);
    run.console.clear_screen();

    for (;;) {
        if (run_menu(run, menu) == MenuChoice::quit) show_exit_screen(run);
        run_conversion(run, static_cast<int>(menu.selection));
        if (ask_again(run) == Again::stop) show_exit_screen(run);
    }
}

}  // namespace kx590
