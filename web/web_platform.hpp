// The program's host in a browser page: the screen drawn by the terminal renderer into the
// page's terminal emulator, keys from it through the terminal key decoder, the page's clock.
// Every wait gives the page its event loop back (page::wait), and keeps the tune playing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "terminal/key_intake.hpp"
#include "terminal/renderer.hpp"
#include "web/web_player.hpp"

namespace kx590 {

class WebPlatform final : public Platform {
public:
    explicit WebPlatform(WebPlayer& player);

    // The page's terminal is 80 x 25 and is both the keyboard and standard output.
    HostFacts facts() const override { return {}; }
    void present(const TextScreen& screen) override;
    void pump_keys(KeySink& sink, Deadline until) override;
    void write_stdout(std::string_view bytes) override;
    void ring_bell() override;
    Microseconds now() override;

    // After the run: auto-wrap back on, so the page's terminal is as it was found.
    void finish();

private:
    bool read_input(KeySink& sink);
    std::int64_t now_ms();

    WebPlayer& player_;
    Renderer renderer_;
    std::string frame_;
    bool modes_sent_ = false;
    KeyIntake intake_;
    std::vector<char> input_;
};

}  // namespace kx590
