/*
 * Passes each call from the C++ side to a method of the page's object, turning spans and views
 * into a pointer and a count, and booleans into 0 or 1. Output bytes are copied out of wasm
 * memory, while input and sound samples go as views into it.
 */
#include "web/page_bridge.hpp"

#include <emscripten.h>

// The bodies run in the page; `Module.page` is the object the page handed the module.

EM_JS(void, kx590_page_write_terminal, (const char* bytes, int size), {
    Module.page.writeTerminal(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, kx590_page_write_stdout, (const char* bytes, int size), {
    Module.page.writeStdout(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, kx590_page_ring_bell, (), { Module.page.ringBell(); });

// subarray is a view, so what the page stores in it lands directly in the caller's buffer; a slice
// would fill a copy.
EM_JS(int, kx590_page_take_input, (char* buffer, int capacity), {
    return Module.page.takeInput(HEAPU8.subarray(buffer, buffer + capacity));
});

// The await suspends the C++ stack until the page's promise settles, so callers resume here with
// their locals intact.
EM_ASYNC_JS(void, kx590_page_wait, (double ms, int input_wakes), {
    await Module.page.wait(ms, input_wakes !== 0);
});

EM_JS(double, kx590_page_audio_frame, (), { return Module.page.audioFrame(); });

EM_JS(int, kx590_page_audio_starting, (), { return Module.page.audioStarting() ? 1 : 0; });

EM_JS(int, kx590_page_audio_rate, (), { return Module.page.audioRate(); });

// HEAP16 is indexed in 16-bit elements, so the byte address is halved: 100 samples at address 4096
// are elements 2048 up to, not including, 2148.
EM_JS(void, kx590_page_play_samples, (const std::int16_t* samples, int count, double first_frame), {
    Module.page.playSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count), first_frame);
});

EM_JS(void, kx590_page_cut_samples, (), { Module.page.cutSamples(); });

namespace kx590::page {

void write_terminal(std::string_view bytes) {
    kx590_page_write_terminal(bytes.data(), static_cast<int>(bytes.size()));
}

void write_stdout(std::string_view bytes) { kx590_page_write_stdout(bytes.data(), static_cast<int>(bytes.size())); }

void ring_bell() { kx590_page_ring_bell(); }

int take_input(std::span<char> buffer) {
    return kx590_page_take_input(buffer.data(), static_cast<int>(buffer.size()));
}

void wait(double ms, bool input_wakes) { kx590_page_wait(ms, input_wakes ? 1 : 0); }

double now_ms() { return emscripten_get_now(); }

double audio_frame() { return kx590_page_audio_frame(); }

bool audio_starting() { return kx590_page_audio_starting() != 0; }

int audio_rate() { return kx590_page_audio_rate(); }

void play_samples(std::span<const std::int16_t> samples, double first_frame) {
    kx590_page_play_samples(samples.data(), static_cast<int>(samples.size()), first_frame);
}

void cut_samples() { kx590_page_cut_samples(); }

}  // namespace kx590::page
