// The result of a key poll: empty, one character byte, or 0 and a scan code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx590 {

// Keeps the bytes inline with a count; outside code gets a non-empty value only through the two
// factories, which fix the count at 1 or 2.
class KeyString {
public:
    constexpr KeyString() = default;
    static constexpr KeyString character(std::uint8_t code) { return KeyString{code, 0, 1}; }
    static constexpr KeyString extended(std::uint8_t scan) { return KeyString{0, scan, 2}; }

    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    // The explicit length keeps the leading 0 of an extended key.
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes_.data()), size_); }

    // Compares the count too: character(0) and extended(0) hold the same bytes but differ.
    friend constexpr bool operator==(const KeyString&, const KeyString&) = default;

private:
    constexpr KeyString(std::uint8_t a, std::uint8_t b, std::uint8_t size) : bytes_{a, b}, size_(size) {}

    std::array<std::uint8_t, 2> bytes_{};
    std::uint8_t size_ = 0;
};

}  // namespace kx590
