#include "converter/dialogue.hpp"

namespace kx590 {

// Until the dialogue is built, Enter goes straight on to the again-question.
void run_conversion(RunContext&, int) {}

}  // namespace kx590
