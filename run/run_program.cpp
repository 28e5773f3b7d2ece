#include "run/run_program.hpp"

#include "converter/program_flow.hpp"
#include "runtime/arithmetic.hpp"
#include "run/end_sequence.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/message_table.hpp"

namespace kx590 {

int run_program(Platform& platform, PlayerPort& player, const Environment& environment) {
    Console console(platform, player);

    // NO87 chooses software arithmetic; its value, less leading blanks, is echoed at start.
    bool software = !hardware_arithmetic_available();
    if (environment.no87) {
        software = true;
        const auto& value = *environment.no87;
        const auto first = value.find_first_not_of(' ');
        if (first != std::string::npos) {
            console.direct_output(value.substr(first));
            console.direct_output("\r\n");
        }
    }
    RunContext run{console, arithmetic_engine(software), player};
    run.language = environment.language;

    int status = 0;
    bool end_prompt = false;
    try {
        run_converter(run);
    } catch (const RunTimeError& e) {
        report_error(run, e.number);
        status = 255;
        end_prompt = true;
    } catch (const ProgramEnd& end) {
        // Nothing can be shown on a terminal that went away, nor a key read from it.
        if (end.how == ProgramEnd::How::hang_up) return status;
        if (end.how == ProgramEnd::How::break_keys) {
            // Line entry has put the cursor after the typed text.
            console.discard_keys();
            console.direct_output(message_text(message::break_notice));
            end_prompt = true;
        }
    }
    end_sequence(run, end_prompt);
    return status;
}

}  // namespace kx590
