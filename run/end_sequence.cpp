/*
 * Brings a run to its end on the console. An error is first written as a report, built in full as
 * one string; end_sequence then releases files and sound, may wait for a key, and puts the screen
 * in its final state. report_error does none of that closing work, so end_sequence has to follow
 * it.
 */
#include "run/end_sequence.hpp"

#include <array>

#include "runtime/message_table.hpp"
#include "converter/program_reset.hpp"

namespace kx590 {
namespace {

constexpr std::string_view module_field = "KX590   ";
constexpr std::string_view line_end = "\r\n";

// The end prompt's short pause; keys typed during it are discarded with the rest.
constexpr Microseconds end_prompt_pause{100'000};

std::string hex4(std::uint16_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out(4, '0');
    // Fills from the right and keeps leading zeros: 0x1A2 gives "01A2".
    for (int i = 3; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return out;
}

// Any key answers, and nothing typed before it is left over.
void end_prompt(Console& console) {
    console.direct_output(line_end);
    console.direct_output(message_text(message::end_prompt));
    console.wait_for(end_prompt_pause);
    console.discard_keys();
    console.next_key();
    console.discard_keys();
    console.direct_output(line_end);
}

}  // namespace

std::string error_report(int number, Place place) {
    std::string report;
    report += line_end;
    report += message_text(number);
    report += message_text(message::in);
    report += message_text(message::module);
    report += module_field;
    report += message_text(message::at_address);
    report += hex4(place.unit);
    report += ':';
    report += hex4(place.statement);
    report += line_end;
    return report;
}

void report_error(RunContext& run, int number) {
    run.console.screen().hide_cursor();
    run.console.direct_output(error_report(number, run.place()));
}

void end_sequence(RunContext& run, bool with_prompt) {
    Console& console = run.console;
    // Files and tune are finished before the prompt, which may wait for a key indefinitely.
    close_all_files(run);
    stop_tune(run.tune, run.player);
    const HostFacts& facts = console.facts();
    // With either stream redirected there is no prompt, so an unattended run does not stop to wait
    // for a key.
    if (with_prompt && facts.stdin_is_console && facts.stdout_is_console) end_prompt(console);

    TextScreen& screen = console.screen();
    if (screen.function_key_line_shown()) screen.show_function_key_line(false);
    screen.show_cursor(CursorShape::underline);
    // Comes last, so that the changes to the function key line and cursor are shown.
    console.present();
}

}  // namespace kx590
