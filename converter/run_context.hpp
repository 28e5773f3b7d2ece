// Everything one run of the program works on, handed to the converter and the frame.
#pragma once

#include <cstdint>

#include "console/console.hpp"
#include "converter/texts.hpp"
#include "music/player_port.hpp"
#include "music/tune_interpreter.hpp"

namespace kx590 {

class Arithmetic;

// Where a run-time error happened: a fixed code for the program unit and the number of the
// converter statement that was running, the same on every run and host.
struct Place {
    std::uint16_t unit;
    std::uint16_t statement;
};

inline constexpr std::uint16_t kx590_unit_code = 0x0590;

struct RunContext {
    Console& console;
    const Arithmetic& arithmetic;
    PlayerPort& player;
    TuneSettings tune{};
    // Set by the converter before each statement that can fail.
    std::uint16_t statement = 0;
    // The screens' texts for the whole run.
    Language language = Language::russian;

    Place place() const { return {kx590_unit_code, statement}; }
    const texts::TextSet& texts() const { return texts::text_set(language); }
};

}  // namespace kx590
