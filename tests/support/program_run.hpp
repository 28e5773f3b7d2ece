// Runs the whole program on the fake platform until it ends or waits for a key the script lacks.
#pragma once

#include "music/tone_player.hpp"
#include "run/run_program.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/screen_picture.hpp"

namespace kx590::test {

struct ProgramRun {
    FakePlatform fp;
    TonePlayer player;
    Environment environment;
    int status = -1;       // the exit status, once the program ended
    bool waiting = false;  // the program waited for more keys than the script has

    explicit ProgramRun(HostFacts facts = {}) : fp(facts) { fp.attach_player(&player); }

    ProgramRun& go() {
        try {
            status = run_program(fp, player, environment);
        } catch (const ScriptExhausted&) {
            waiting = true;
        }
        return *this;
    }
    const TextScreen& screen() const { return fp.screen(); }
    std::string row(int r) const { return row_text(fp.screen(), r); }
};

}  // namespace kx590::test
