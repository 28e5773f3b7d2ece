// The waveOut calls of the sound thread, from the system folder's winmm.dll, loaded the first
// time a tune starts: never a winmm.dll from beside the program or the current folder, and no
// start of the program pays for it.
#pragma once

#include <windows.h>
#include <mmsystem.h>

namespace kx590 {

struct WaveOutCalls {
    decltype(&::waveOutOpen) open = nullptr;
    decltype(&::waveOutPrepareHeader) prepare = nullptr;
    decltype(&::waveOutWrite) write = nullptr;
    decltype(&::waveOutReset) reset = nullptr;
    decltype(&::waveOutUnprepareHeader) unprepare = nullptr;
    decltype(&::waveOutClose) close = nullptr;
};

// The system's calls, loaded once on the first call from any thread; null when winmm.dll is not
// in the system folder or lacks one of them (the tune then goes on the silent clock).
const WaveOutCalls* system_wave_out();

}  // namespace kx590
