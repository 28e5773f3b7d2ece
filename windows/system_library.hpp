// Windows' own DLLs loaded while the program runs, from the system folder only: never a DLL of
// the same name beside the program (in Downloads, say) or in the current folder.
#pragma once

#include <windows.h>

namespace kx590 {

// The DLL of that name from the system folder, or null; kept loaded for the process.
HMODULE system_library(const wchar_t* name);

// A function of it by name, as the type the caller names; null when it is not there.
template <typename Function>
Function system_function(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace kx590
