/*
 * Stops the tune on a reset. A break drops the keys typed ahead and shows its notice first,
 * because the throw ends the function.
 */
#include "runtime/program_reset.hpp"

#include "runtime/fatal_error.hpp"
#include "runtime/message_table.hpp"

namespace kx590 {

void reset_program(RunContext& run) {
    stop_tune(run.tune, run.player);
    close_all_files(run);
}

void close_all_files(RunContext&) {}

void break_program(RunContext& run) {
    run.console.keyboard().type_ahead().clear();
    run.console.direct_output(message_text(message::break_notice));
    throw ProgramEnd{ProgramEnd::How::break_keys};
}

}  // namespace kx590
