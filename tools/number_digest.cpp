// The digest of many conversions' numbers on this machine, with each arithmetic engine it has;
// the page's check build gives the same line for the same count (the browser tests compare them).
//     number_digest [count]
#include <cstdio>
#include <cstdlib>

#include "runtime/arithmetic.hpp"
#include "tools/number_samples.hpp"

int main(int argc, char** argv) {
    using namespace kx590;
    const auto count = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : digest_values;
    std::printf("software %s\n", number_digest(arithmetic_engine(true), count).line().c_str());
    if (hardware_arithmetic_available())
        std::printf("hardware %s\n", number_digest(arithmetic_engine(false), count).line().c_str());
    return 0;
}
