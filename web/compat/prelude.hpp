// Included ahead of every file of the page's build. Debian's Emscripten ships an older standard
// library (libc++ 13): it has no std::bit_cast, whose builtin the compiler has, and its headers
// do not bring in <string> by the way, as newer ones and GCC's do.
#pragma once

#include <bit>
#include <string>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
