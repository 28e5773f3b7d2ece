// Placeholder until the arithmetic lands: the engine interface the frame relies on.
#pragma once

namespace kx590 {

class Arithmetic {
public:
    virtual ~Arithmetic() = default;
};

bool hardware_arithmetic_available();
const Arithmetic& arithmetic_engine(bool software);

}  // namespace kx590
