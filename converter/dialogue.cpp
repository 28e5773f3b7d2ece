#include "converter/dialogue.hpp"

#include "console/line_entry.hpp"
#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "converter/statements.hpp"
#include "converter/texts.hpp"
#include "runtime/arithmetic.hpp"

namespace kx590 {

void run_conversion(RunContext& run, int number) {
    Console& console = run.console;
    const Arithmetic& arithmetic = run.arithmetic;

    at(run, Statement::dialogue_screen);
    console.set_color(7, 0);
    console.clear_screen();
    console.locate(2, std::nullopt);

    at(run, Statement::dialogue_input);
    const std::string text = input_text(console, texts::prompt(run.texts(), source_scale(number)));
    at(run, Statement::dialogue_store_input);
    const float t = store_single(arithmetic, parse_number(arithmetic, text));
    at(run, Statement::dialogue_convert);
    const float r = convert_temperature(arithmetic, number, t);

    at(run, Statement::dialogue_result);
    console.locate(5, std::nullopt);
    // A negative number's text starts with "-", so the label brings the blank itself.
    const Scale target = target_scale(number);
    console.print_text(r >= 0 ? texts::result_label(run.texts(), target)
                             : texts::negative_result_label(run.texts(), target));
    print_number(console, r);

    // The key that ends the wait stays in the type-ahead for the again-question.
    at(run, Statement::dialogue_wait);
    console.wait_for_key(0);
}

}  // namespace kx590
