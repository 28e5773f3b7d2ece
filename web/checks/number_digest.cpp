// The page's check build only: the numbers' digest of tools/number_samples, computed by the
// page's own wasm, which tests/web/ compare with tools/number_digest's.
#include <emscripten.h>

#include <string>

#include "runtime/arithmetic.hpp"
#include "tools/number_samples.hpp"

namespace {

// The digest's line lives here between the call and the page reading it.
std::string digest_line;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* kx590_number_digest(unsigned count) {
    const bool software = !kx590::hardware_arithmetic_available();
    digest_line = (software ? "software " : "hardware ") +
                  kx590::number_digest(kx590::arithmetic_engine(software), count).line();
    return digest_line.c_str();
}
