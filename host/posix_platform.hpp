// The real host: the screen drawn on the terminal, keys read from it (or from a redirected
// standard input), standard output in UTF-8, the steady clock. Waiting sleeps in poll(), after
// redirected standard output has been written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/platform.hpp"
#include "host/buffered_stdout.hpp"
#include "host/posix_terminal.hpp"
#include "host/settings.hpp"
#include "terminal/key_intake.hpp"
#include "terminal/renderer.hpp"

namespace kx590 {

// Where the program's streams are. The defaults are the process's own; tests give a pty.
struct PosixStreams {
    int input = 0;
    int output = 1;
    // Keys come from here when standard input is redirected.
    const char* terminal_path = "/dev/tty";
};

// Opens each closed standard stream on /dev/null, so that no descriptor opened later (the
// sound thread's wake, the terminal, a WAV file) takes its number and is read as the stream.
// The process calls it before it opens anything.
void open_closed_standard_streams();

class PosixPlatform final : public Platform {
public:
    // Takes over the terminal at once: raw mode, hidden cursor, the start-up queries. A closed
    // standard input reads as an empty one; a closed standard output takes nothing. The
    // settings give the terminal's kind, the screen's width and the Esc wait.
    PosixPlatform(const PosixStreams& streams, const Settings& settings);
    // The process's own streams, which open_closed_standard_streams has made safe.
    explicit PosixPlatform(const Settings& settings);
    ~PosixPlatform() override;
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    HostFacts facts() const override { return facts_; }
    void present(const TextScreen& screen) override;
    void pump_keys(KeySink& sink, Deadline until) override;
    void write_stdout(std::string_view bytes) override;
    void ring_bell() override;
    Microseconds now() override;
    void key_press_wait(bool waiting) override;

    // The normal end: lets the answers to the start-up queries arrive, so none of them
    // reaches the shell, then runs the restore list.
    void finish();

    // The terminal went away under the program: the run was ended as a hang-up.
    bool hung_up() const { return hung_up_; }
    // The terminal refused raw mode at the start (the errno of its tcsetattr), 0 when it took
    // it: then the program must end before anything is drawn.
    int raw_refused() const { return raw_refused_; }
    // The terminal refused raw mode on the return from a stop (the errno), 0 when it took it:
    // the run was ended there, as on a hang-up, with nothing more drawn.
    int raw_lost() const { return raw_lost_; }
    // Redirected standard output that stopped taking bytes (the errno), 0 while it takes them.
    int output_failure() const;

private:
    std::int64_t now_ms();
    void service_signals();
    void read_size();
    void draw(const TextScreen& screen);
    bool read_terminal(KeySink& sink);
    bool read_redirected(KeySink& sink);
    void take_replies();
    void apply(ReplyChange change);
    [[noreturn]] void hang_up();

    HostFacts facts_;
    TerminalCaps caps_;
    int stdin_fd_;
    int key_fd_ = -1;    // the terminal keys come from, or -1
    int draw_fd_ = -1;   // the terminal the screen is drawn on, or -1
    bool own_key_fd_ = false;
    // Standard input is the key terminal itself, drawn on another: its one reader takes every
    // byte both as a key press and as redirected input.
    bool shared_reader_ = false;
    std::optional<PosixTerminal> terminal_;
    std::optional<Renderer> renderer_;
    std::string frame_;  // one buffer for every frame
    ScreenSize terminal_size_;
    const TextScreen* last_screen_ = nullptr;

    std::optional<KeyIntake> intake_;
    bool hung_up_ = false;
    int raw_refused_ = 0;
    int raw_lost_ = 0;
    // What is still buffered goes out when it is destroyed, if no end wrote it before.
    std::optional<BufferedStdout> stdout_;
};

}  // namespace kx590
