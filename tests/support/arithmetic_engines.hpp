// Both arithmetic engines where the host has both, for tests that must agree on either.
#pragma once

#include <vector>

#include "runtime/arithmetic.hpp"

namespace kx590::test {

inline std::vector<const Arithmetic*> engines() {
    std::vector<const Arithmetic*> all{&arithmetic_engine(true)};
    if (hardware_arithmetic_available()) all.push_back(&arithmetic_engine(false));
    return all;
}

}  // namespace kx590::test
