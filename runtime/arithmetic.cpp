#include "runtime/arithmetic.hpp"

namespace kx590 {

bool hardware_arithmetic_available() { return true; }

const Arithmetic& arithmetic_engine(bool) {
    static const Arithmetic engine;
    return engine;
}

}  // namespace kx590
