#include "windows/wave_out.hpp"

#include <string>

namespace kx590 {
namespace {

HMODULE load_from_system_folder(const wchar_t* name) {
    if (const HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    // A Windows 7 without the update that knows the flag refuses it: the full path instead.
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, n) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Call>
bool find(HMODULE module, const char* name, Call& call) {
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return call != nullptr;
}

WaveOutCalls* load() {
    static WaveOutCalls calls;
    const HMODULE winmm = load_from_system_folder(L"winmm.dll");
    if (!winmm) return nullptr;
    // Kept loaded for the rest of the process: the next tune uses it again.
    if (find(winmm, "waveOutOpen", calls.open) && find(winmm, "waveOutPrepareHeader", calls.prepare) &&
        find(winmm, "waveOutWrite", calls.write) && find(winmm, "waveOutReset", calls.reset) &&
        find(winmm, "waveOutUnprepareHeader", calls.unprepare) && find(winmm, "waveOutClose", calls.close))
        return &calls;
    return nullptr;
}

}  // namespace

const WaveOutCalls* system_wave_out() {
    static const WaveOutCalls* const calls = load();
    return calls;
}

}  // namespace kx590
