/*
 * Loads sincos from libm at run time and ties the library handle to the object that hands the
 * function out, which must outlive the function's use.
 */
#include "host/maths_library.hpp"

#include <dlfcn.h>

namespace kx590 {

std::unique_ptr<MathsLibrary> MathsLibrary::load() {
    void* library = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const auto sine_cosine = reinterpret_cast<SineCosine>(::dlsym(library, "sincos"));
    if (!sine_cosine) {
        ::dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<MathsLibrary>(new MathsLibrary(library, sine_cosine));
}

MathsLibrary::~MathsLibrary() { ::dlclose(handle_); }

}  // namespace kx590
