// ALSA, loaded by the sound thread when it opens a device, not by the dynamic loader at exec:
// the first screen does not wait for the library to be mapped, and a machine without
// libasound still runs the program, silently.
#pragma once

#include <alsa/asoundlib.h>

#include <memory>

namespace kx590 {

// The few functions the sound output calls, looked up in the library.
struct AlsaLibrary {
    decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
    decltype(&::snd_pcm_open) pcm_open;
    decltype(&::snd_pcm_close) pcm_close;
    decltype(&::snd_pcm_hw_params_malloc) pcm_hw_params_malloc;
    decltype(&::snd_pcm_hw_params_free) pcm_hw_params_free;
    decltype(&::snd_pcm_hw_params_any) pcm_hw_params_any;
    decltype(&::snd_pcm_hw_params_set_rate_resample) pcm_hw_params_set_rate_resample;
    decltype(&::snd_pcm_hw_params_set_access) pcm_hw_params_set_access;
    decltype(&::snd_pcm_hw_params_set_format) pcm_hw_params_set_format;
    decltype(&::snd_pcm_hw_params_set_channels) pcm_hw_params_set_channels;
    decltype(&::snd_pcm_hw_params_set_rate) pcm_hw_params_set_rate;
    decltype(&::snd_pcm_hw_params_set_buffer_time_near) pcm_hw_params_set_buffer_time_near;
    decltype(&::snd_pcm_hw_params_set_period_time_near) pcm_hw_params_set_period_time_near;
    decltype(&::snd_pcm_hw_params) pcm_hw_params;
    decltype(&::snd_pcm_hw_params_get_buffer_size) pcm_hw_params_get_buffer_size;
    decltype(&::snd_pcm_hw_params_get_period_size) pcm_hw_params_get_period_size;
    decltype(&::snd_pcm_sw_params_malloc) pcm_sw_params_malloc;
    decltype(&::snd_pcm_sw_params_free) pcm_sw_params_free;
    decltype(&::snd_pcm_sw_params_current) pcm_sw_params_current;
    decltype(&::snd_pcm_sw_params_set_start_threshold) pcm_sw_params_set_start_threshold;
    decltype(&::snd_pcm_sw_params_set_avail_min) pcm_sw_params_set_avail_min;
    decltype(&::snd_pcm_sw_params) pcm_sw_params;
    decltype(&::snd_pcm_writei) pcm_writei;
    decltype(&::snd_pcm_recover) pcm_recover;
    decltype(&::snd_pcm_drop) pcm_drop;
    decltype(&::snd_pcm_prepare) pcm_prepare;
    decltype(&::snd_pcm_poll_descriptors_count) pcm_poll_descriptors_count;
    decltype(&::snd_pcm_poll_descriptors) pcm_poll_descriptors;
    decltype(&::snd_pcm_poll_descriptors_revents) pcm_poll_descriptors_revents;
    // Frees the configuration the library read (it reads it afresh when next needed): at the
    // release, and for tests that point ALSA_CONFIG_PATH at a device of their own.
    decltype(&::snd_config_update_free_global) config_update_free_global;
    void* handle;

    // The library in `file` with every function above, its error messages already silenced
    // (they would land in the middle of the screen); nullptr when it cannot be loaded or lacks
    // a function. Destroying it frees the configuration and unloads the library.
    static std::unique_ptr<const AlsaLibrary> load(const char* file);
    ~AlsaLibrary();
};

// libasound.so.2, loaded on the first call from any thread after the last release; nullptr
// without it.
const AlsaLibrary* system_alsa();
// Unloads it, with its configuration, until the next system_alsa(). Nothing of it may be in use.
void release_system_alsa();

}  // namespace kx590
