#include <gtest/gtest.h>

#include "host/alsa_library.hpp"

namespace kx590 {
namespace {

TEST(AlsaLibrary, TheSystemLibraryGivesEveryFunctionAndIsLoadedOnce) {
    const AlsaLibrary* alsa = system_alsa();
    ASSERT_NE(alsa, nullptr) << "libasound.so.2 is installed wherever the program is built";
    EXPECT_EQ(system_alsa(), alsa);
    // Every member is a function pointer; none may be left unset.
    const auto* member = reinterpret_cast<void* const*>(alsa);
    for (std::size_t i = 0; i < sizeof(AlsaLibrary) / sizeof(void*); ++i)
        EXPECT_NE(member[i], nullptr) << "member " << i;
}

TEST(AlsaLibrary, AMissingLibraryOrFunctionLoadsNothing) {
    EXPECT_EQ(AlsaLibrary::load("libkx590-no-such-library.so.2"), nullptr);
    // A library that is there but is not ALSA.
    EXPECT_EQ(AlsaLibrary::load("libm.so.6"), nullptr);
}

}  // namespace
}  // namespace kx590
