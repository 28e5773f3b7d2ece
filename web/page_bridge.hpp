// What the page gives the program: its terminal, the keys typed into it, its sound and its
// clock. Each call reaches the page's script (site/page.js) through the module's `page` object.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kx590::page {

// Terminal output bytes, UTF-8, as a terminal emulator takes them.
void write_terminal(std::string_view bytes);
// What the program writes to standard output, in UTF-8: the page's console gets it.
void write_stdout(std::string_view bytes);
void ring_bell();

// Takes the oldest input event into `buffer`: a count above 0 is that many bytes of terminal
// input (what the terminal emulator sends for keys and pastes), below 0 a key pressed alone as
// minus the page's code for it (1 Shift or Ctrl, 2 Alt or a lock key, 3 Ctrl+Break, 4 Ctrl+Num
// Lock), 0 when nothing is waiting.
int take_input(std::span<char> buffer);

// Gives the page back its event loop until `ms` have passed (never, when below 0) or, with
// `input_wakes`, until input arrives. The only place where the program waits.
void wait(double ms, bool input_wakes);

// The page's monotonic clock, in milliseconds.
double now_ms();

// The audio clock, in frames of the audio context, or below 0 while no sound can play.
double audio_frame();
// The sound is on its way (the browser is starting it): the audio clock is to come.
bool audio_starting();
int audio_rate();
// Samples to sound from frame `first_frame` of the audio clock on.
void play_samples(std::span<const std::int16_t> samples, double first_frame);
// Drops every sample that has not sounded yet.
void cut_samples();

}  // namespace kx590::page
