// The waveOut driver against a device of the test's own: a stop at the end reaches the device at
// once, and a device that hangs in its reset holds the end no longer than the bound.
#include "windows/audio_output.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>

namespace kx590 {
namespace {

// The device: it takes the blocks and never plays them, so the run lasts until it is stopped;
// its reset hangs while `hang` is set, until `release`.
struct FakeDevice {
    HANDLE done = nullptr;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> hang{false};
    std::atomic<int> writes{0};
    std::atomic<int> resets{0};
    std::atomic<int> closes{0};
};
FakeDevice* device = nullptr;

MMRESULT WINAPI fake_open(HWAVEOUT* out, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD) {
    device->done = reinterpret_cast<HANDLE>(callback);
    *out = reinterpret_cast<HWAVEOUT>(device);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fake_prepare(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_NOERROR; }
MMRESULT WINAPI fake_write(HWAVEOUT, LPWAVEHDR, UINT) {
    ++device->writes;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fake_reset(HWAVEOUT) {
    ++device->resets;
    if (device->hang) WaitForSingleObject(device->release, INFINITE);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fake_close(HWAVEOUT) {
    ++device->closes;
    return MMSYSERR_NOERROR;
}
const WaveOutCalls fake_calls{fake_open, fake_prepare, fake_write, fake_reset, fake_prepare, fake_close};

// A note on the device: the sound thread is in its run when this returns.
void play_a_note(SharedPlayer& player) {
    player.queue_tone({ToneEntry::note, 18, 1000});
    player.start_player();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (device->writes == 0 && std::chrono::steady_clock::now() < deadline) Sleep(1);
    ASSERT_GT(device->writes, 0) << "the device was never written to";
}

using std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;

TEST(AudioOutput, TheEndStopsTheDeviceAtOnce) {
    FakeDevice fake;
    device = &fake;
    SharedPlayer player;
    auto sound = AudioOutput::open(player, WindowsAudioChoice{}, &fake_calls);
    play_a_note(player);
    const auto start = clock_type::now();
    EXPECT_TRUE(sound->end(milliseconds(20'000)));
    EXPECT_LT(clock_type::now() - start, milliseconds(10'000)) << "the run was waited out, not stopped";
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(sound->driver(), AudioOutput::Driver::device);
    sound.reset();
    CloseHandle(fake.release);
}

TEST(AudioOutput, ADeviceThatHangsInItsResetHoldsTheEndOnlyForTheBound) {
    FakeDevice fake;
    device = &fake;
    fake.hang = true;
    SharedPlayer player;
    auto sound = AudioOutput::open(player, WindowsAudioChoice{}, &fake_calls);
    play_a_note(player);
    const auto start = clock_type::now();
    EXPECT_FALSE(sound->end(milliseconds(300)));
    const auto waited = clock_type::now() - start;
    EXPECT_GE(waited, milliseconds(300));
    EXPECT_LT(waited, milliseconds(10'000));
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fake.closes, 0) << "still held in the reset";
    // The device lets go: the thread ends and the rest of the end is quick.
    SetEvent(fake.release);
    EXPECT_TRUE(sound->end(milliseconds(20'000)));
    EXPECT_EQ(fake.closes, 1);
    sound.reset();
    CloseHandle(fake.release);
}

}  // namespace
}  // namespace kx590
