// The C library's sine and cosine (libm), loaded by the sound thread when it makes a sound, not
// by the dynamic loader at exec: nothing else of the program needs the maths library, so the
// start does not map it and the memory at rest does not hold it.
#pragma once

#include <memory>

#include "sound/square_wave.hpp"

namespace kx590 {

class MathsLibrary {
public:
    // libm.so.6's sincos; nullptr when it cannot be loaded.
    static std::unique_ptr<MathsLibrary> load();
    // Unloads it (the library stays while anything else holds it).
    ~MathsLibrary();
    MathsLibrary(const MathsLibrary&) = delete;
    MathsLibrary& operator=(const MathsLibrary&) = delete;

    SineCosine sine_cosine() const { return sine_cosine_; }

private:
    MathsLibrary(void* handle, SineCosine sine_cosine) : handle_(handle), sine_cosine_(sine_cosine) {}
    void* handle_;
    SineCosine sine_cosine_;
};

}  // namespace kx590
