// The sample of typed numbers the checks run through the program's number rules, and one digest
// of them: read, stored, converted and shown, so that two builds of the program (the terminal's
// and the page's) can be compared bit for bit. tools/number_check prints every sample's bits,
// tools/number_digest and the page's check build give the digest; the program has none of it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/arithmetic.hpp"

namespace kx590 {

// Draws from splitmix64, the same numbers on every host and compiler.
class SampleDraw {
public:
    explicit SampleDraw(std::uint64_t seed);
    std::uint64_t bits();
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(bits() % n); }
    bool chance(std::uint32_t one_in) { return below(one_in) == 0; }

private:
    std::uint64_t state_;
};

inline constexpr std::uint32_t digest_values = 100'000;

struct NumberDigest {
    std::uint64_t hash = 0;     // FNV-1a over every text, bit pattern, error and shown text
    std::uint32_t values = 0;
    std::uint32_t shown = 0;    // came through to a result text
    std::uint32_t overflow = 0; // ended with error 6 (while reading, storing or converting)
    std::uint32_t type_mismatch = 0;

    // "hash values shown overflow type_mismatch", the hash in 16 hex digits.
    std::string line() const;
};

// The typed text of sample `index`: a fixed list of the number rules' edge cases first, then
// generated texts of every shape the reader knows (decimal with blanks, exponents and type
// characters, radix forms, the program's own result texts, junk).
std::string sample_text(std::uint32_t index);

// Sample i goes through conversion i mod 12 + 1, as the dialogue runs it.
NumberDigest number_digest(const Arithmetic& arithmetic, std::uint32_t count = digest_values);

}  // namespace kx590
