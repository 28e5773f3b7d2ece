#include "converter/program_flow.hpp"

#include "runtime/fatal_error.hpp"

namespace kx590 {

void run_converter(RunContext&) { end_program(); }

}  // namespace kx590
