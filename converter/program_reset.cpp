/*
 * Stops the tune; closing files is an empty step here.
 */
#include "converter/program_reset.hpp"


namespace kx590 {

void reset_program(RunContext& run) {
    stop_tune(run.tune, run.player);
    close_all_files(run);
}

void close_all_files(RunContext&) {}

}  // namespace kx590
