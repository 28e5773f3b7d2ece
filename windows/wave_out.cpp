/*
 * Looks up the waveOut functions in the system's winmm.dll and hands them out as one table,
 * complete or not at all.
 */
#include "windows/wave_out.hpp"

#include "windows/system_library.hpp"

namespace kx590 {
namespace {

template <typename Call>
bool find(HMODULE module, const char* name, Call& call) {
    call = system_function<Call>(module, name);
    return call != nullptr;
}

// The table is static, so the returned pointer stays good after the call.
WaveOutCalls* load() {
    static WaveOutCalls calls;
    const HMODULE winmm = system_library(L"winmm.dll");
    if (!winmm) return nullptr;
    if (find(winmm, "waveOutOpen", calls.open) && find(winmm, "waveOutPrepareHeader", calls.prepare) &&
        find(winmm, "waveOutWrite", calls.write) && find(winmm, "waveOutReset", calls.reset) &&
        find(winmm, "waveOutUnprepareHeader", calls.unprepare) && find(winmm, "waveOutClose", calls.close))
        return &calls;
    return nullptr;
}

}  // namespace

const WaveOutCalls* system_wave_out() {
    // Initialised once even when threads race here; a null is kept too, so a failed load is not
    // tried again.
    static const WaveOutCalls* const calls = load();
    return calls;
}

}  // namespace kx590
