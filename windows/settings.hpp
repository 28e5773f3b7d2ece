// The settings of the process on Windows: the environment read once, and what only this host
// can check of them before anything is drawn (its forms of KX590_AUDIO, a WAV file that cannot
// be made).
#pragma once

#include <optional>
#include <string>

#include "native/settings.hpp"
#include "windows/audio_output.hpp"

namespace kx590 {

// Every variable the program uses here, read here and nowhere else. ESCDELAY means nothing on
// a console (its keys come decoded) and is not read.
Settings settings_from_environment();

// KX590_AUDIO as this host has it: there is no ALSA here, only the default device; nothing for
// a form this host does not take.
std::optional<WindowsAudioChoice> windows_audio(const Settings& settings);
std::optional<WindowsAudioChoice> windows_audio(const AudioChoice& audio);

// What this host takes of KX590_AUDIO, and its check of a WAV file, for the shared refusal.
extern const HostSound console_sound;

// Why the program cannot run with these settings: one line for standard error, without
// "kx590: ", or nothing.
std::optional<std::string> refusal(const Settings& settings);

}  // namespace kx590
