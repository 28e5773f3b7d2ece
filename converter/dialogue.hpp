// One conversion: the value asked on the source scale, the result shown on the target scale,
// and a wait for a key that is left for the again-question.
#pragma once

#include "converter/run_context.hpp"

namespace kx590 {

void run_conversion(RunContext& run, int number);

}  // namespace kx590
