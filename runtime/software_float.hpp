// The software engine: the extended format in integer arithmetic, on any host.
#pragma once

#include "runtime/arithmetic.hpp"

namespace kx590 {

const Arithmetic& software_arithmetic();

}  // namespace kx590
