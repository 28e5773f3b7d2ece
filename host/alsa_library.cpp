/*
 * Opens libasound at run time and fills a table of function pointers from it, so callers reach
 * ALSA through the table instead of linking to it. A load either yields a complete table or
 * nothing, and the table owns the library handle. One shared copy for the process sits behind a
 * mutex: the first request loads it, later ones get the same pointer, and a release destroys it so
 * that the next request loads afresh.
 */
#include "host/alsa_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace kx590 {
namespace {

void silent_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

// The type to cast to is deduced from the field passed in, so each pointer gets the signature the
// ALSA headers declare. A missing name stores null and returns false, which stops the && chain in
// load at that name.
template <typename Function>
bool look_up(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace

std::unique_ptr<const AlsaLibrary> AlsaLibrary::load(const char* file) {
    // RTLD_NOW resolves the library's undefined functions here, so one that cannot be resolved
    // fails the load instead of a later call.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto alsa = std::make_unique<AlsaLibrary>();
    AlsaLibrary& a = *alsa;
    // Stored before the lookups, so that an early return unloads the library through the
    // destructor.
    a.handle = library;
    // dlsym gives each function's current version, the one the headers declare.
    const bool complete =
        look_up(library, "snd_lib_error_set_handler", a.lib_error_set_handler) &&
        look_up(library, "snd_pcm_open", a.pcm_open) &&
        look_up(library, "snd_pcm_close", a.pcm_close) &&
        look_up(library, "snd_pcm_hw_params_malloc", a.pcm_hw_params_malloc) &&
        look_up(library, "snd_pcm_hw_params_free", a.pcm_hw_params_free) &&
        look_up(library, "snd_pcm_hw_params_any", a.pcm_hw_params_any) &&
        look_up(library, "snd_pcm_hw_params_set_rate_resample", a.pcm_hw_params_set_rate_resample) &&
        look_up(library, "snd_pcm_hw_params_set_access", a.pcm_hw_params_set_access) &&
        look_up(library, "snd_pcm_hw_params_set_format", a.pcm_hw_params_set_format) &&
        look_up(library, "snd_pcm_hw_params_set_channels", a.pcm_hw_params_set_channels) &&
        look_up(library, "snd_pcm_hw_params_set_rate", a.pcm_hw_params_set_rate) &&
        look_up(library, "snd_pcm_hw_params_set_buffer_time_near", a.pcm_hw_params_set_buffer_time_near) &&
        look_up(library, "snd_pcm_hw_params_set_period_time_near", a.pcm_hw_params_set_period_time_near) &&
        look_up(library, "snd_pcm_hw_params", a.pcm_hw_params) &&
        look_up(library, "snd_pcm_hw_params_get_buffer_size", a.pcm_hw_params_get_buffer_size) &&
        look_up(library, "snd_pcm_hw_params_get_period_size", a.pcm_hw_params_get_period_size) &&
        look_up(library, "snd_pcm_sw_params_malloc", a.pcm_sw_params_malloc) &&
        look_up(library, "snd_pcm_sw_params_free", a.pcm_sw_params_free) &&
        look_up(library, "snd_pcm_sw_params_current", a.pcm_sw_params_current) &&
        look_up(library, "snd_pcm_sw_params_set_start_threshold", a.pcm_sw_params_set_start_threshold) &&
        look_up(library, "snd_pcm_sw_params_set_avail_min", a.pcm_sw_params_set_avail_min) &&
        look_up(library, "snd_pcm_sw_params", a.pcm_sw_params) &&
        look_up(library, "snd_pcm_writei", a.pcm_writei) &&
        look_up(library, "snd_pcm_recover", a.pcm_recover) &&
        look_up(library, "snd_pcm_drop", a.pcm_drop) &&
        look_up(library, "snd_pcm_prepare", a.pcm_prepare) &&
        look_up(library, "snd_pcm_poll_descriptors_count", a.pcm_poll_descriptors_count) &&
        look_up(library, "snd_pcm_poll_descriptors", a.pcm_poll_descriptors) &&
        look_up(library, "snd_pcm_poll_descriptors_revents", a.pcm_poll_descriptors_revents) &&
        look_up(library, "snd_config_update_free_global", a.config_update_free_global);
    if (!complete) {
        // With this null, the destructor only closes the handle.
        a.config_update_free_global = nullptr;
        return nullptr;
    }
    a.lib_error_set_handler(&silent_alsa_errors);
    return alsa;
}

AlsaLibrary::~AlsaLibrary() {
    if (!handle) return;
    // Must come before dlclose: the function's code is in the library being unloaded.
    if (config_update_free_global) config_update_free_global();
    ::dlclose(handle);
}

namespace {

std::mutex system_lock;
// Not freed at exit: a sound thread left inside a hung open may still be using it then.
const AlsaLibrary* system_library = nullptr;

}  // namespace

const AlsaLibrary* system_alsa() {
    // Held through the load, so threads that call together share one copy.
    const std::lock_guard hold(system_lock);
    // A failed load leaves the pointer null, so the next call tries again.
    if (!system_library) system_library = AlsaLibrary::load("libasound.so.2").release();
    return system_library;
}

void release_system_alsa() {
    const std::lock_guard hold(system_lock);
    // Pointers handed out earlier dangle from here, as do references kept to the table: run_alsa
    // destroys its AlsaOutput first. Deleting null, when nothing was loaded, does nothing.
    delete system_library;
    system_library = nullptr;
}

}  // namespace kx590
