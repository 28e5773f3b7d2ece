#include "host/posix_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/process_clock.hpp"
#include "host/process_ends.hpp"
#include "runtime/fatal_error.hpp"

namespace kx590 {
namespace {

// How long a terminal has to answer the start-up queries, counted from when they went out;
// one that has not answered by then never will, and the end does not wait for it. An answer
// that has begun to come is waited for at most this long from the end.
constexpr Microseconds reply_grace{200'000};

// Where the keys typed while the program ends go.
struct DroppedKeys final : KeySink {
    void key_pressed(KeyPress) override {}
    void input_byte(std::uint8_t) override {}
    void input_ended() override {}
    bool has_room() const override { return true; }
};

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

timespec until_time(Microseconds from, std::optional<Microseconds> at) {
    const auto wait = std::max(Microseconds{0}, *at - from);
    return {static_cast<time_t>(wait.count() / 1'000'000), static_cast<long>(wait.count() % 1'000'000 * 1000)};
}

// Writes all of `bytes` to `fd`, through EINTR and partial writes; false on any other error.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Someone made the descriptor non-blocking: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

void open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (!is_open(fd)) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) dup2(null, fd), close(null);
        }
}

PosixPlatform::PosixPlatform(const Settings& settings) : PosixPlatform(PosixStreams{}, settings) {}

PosixPlatform::PosixPlatform(const PosixStreams& streams, const Settings& settings)
    : caps_(terminal_caps_for(settings)),
      stdin_fd_(streams.input) {
    // Checked before anything is opened, which could take a closed one's number.
    const bool input_open = is_open(streams.input);
    const bool output_open = is_open(streams.output);
    const bool input_tty = input_open && isatty(streams.input) == 1;
    const bool output_tty = output_open && isatty(streams.output) == 1;
    // Standard output drawn on is written at once, in its order with the frames.
    stdout_.emplace(output_open ? streams.output : -1, !output_tty);
    facts_.stdout_is_console = output_tty;
    facts_.stdin_is_console = input_tty && (!output_tty || same_terminal(streams.input, streams.output));
    if (facts_.stdin_is_console) {
        key_fd_ = streams.input;
    } else if (streams.terminal_path) {
        // Redirected input: key presses still come from the controlling terminal, if there is one.
        key_fd_ = open(streams.terminal_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        own_key_fd_ = key_fd_ >= 0;
        if (own_key_fd_ && isatty(key_fd_) != 1) close(key_fd_), key_fd_ = -1, own_key_fd_ = false;
        // One terminal, one reader: two would each take keys the other was waiting for.
        if (key_fd_ >= 0 && input_tty && same_terminal(key_fd_, streams.input)) {
            close(key_fd_);
            own_key_fd_ = false;
            key_fd_ = streams.input;
            shared_reader_ = true;
        }
    }
    draw_fd_ = output_tty ? streams.output : -1;
    facts_.key_presses_seen = key_fd_ >= 0;
    intake_.emplace(settings.lone_escape_ms.value_or(KeyDecoder::lone_escape_ms), facts_.stdin_is_console);
    if (!input_open) intake_->end_input();
    read_size();
    // The PC's screen whatever the terminal's size: a smaller one shows its top-left part.
    facts_.display = {settings.columns, 25};
    renderer_.emplace(caps_);
    terminal_.emplace(key_fd_, draw_fd_, caps_.linux_console);
    raw_refused_ = terminal_->enter();
}

PosixPlatform::~PosixPlatform() {
    terminal_.reset();
    if (own_key_fd_) close(key_fd_);
}

Microseconds PosixPlatform::now() { return Microseconds{now_ns() / 1000}; }

std::int64_t PosixPlatform::now_ms() { return now().count() / 1000; }

void PosixPlatform::read_size() {
    const int fd = draw_fd_ >= 0 ? draw_fd_ : key_fd_;
    winsize size{};
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        terminal_size_ = {size.ws_col, size.ws_row};
}

void PosixPlatform::present(const TextScreen& screen) {
    // Nothing more is drawn on a terminal that went away.
    if (hung_up_) return;
    last_screen_ = &screen;
    service_signals();
    draw(screen);
}

void PosixPlatform::draw(const TextScreen& screen) {
    if (draw_fd_ < 0) return;
    // The past-the-end column shows in the last column.
    terminal_->set_final_cursor(screen.cursor_row(), std::min(screen.cursor_column(), screen.width()));
    frame_.clear();
    renderer_->frame(screen, terminal_size_, frame_);
    if (frame_.empty()) return;
    if (!terminal_->write(frame_) && errno == EIO) hang_up();
}

// A resize or the return from a stop: the terminal's contents are unknown, repaint them all.
void PosixPlatform::service_signals() {
    const TerminalEvents events = terminal_->take_events();
    if (!events.resized && !events.continued) return;
    if (events.continued) {
        if (const int refused = terminal_->resume()) {
            // A cooked terminal would echo every key over the screen: the run ends here, as on
            // a hang-up, and the host says why.
            raw_lost_ = refused;
            throw ProgramEnd{ProgramEnd::How::hang_up};
        }
    }
    read_size();
    renderer_->invalidate();
    if (last_screen_) draw(*last_screen_);
}

// What the terminal's answers changed, followed by the intake and the renderer alike.
void PosixPlatform::apply(ReplyChange change) {
    if (change.keyboard_protocol) intake_->set_keyboard_protocol(true);
    if (change.synchronized_output && !caps_.synchronized_output) {
        // Known only now: the frames from the next on are wrapped; what the terminal shows
        // stays known, so they still send only what changed.
        caps_.synchronized_output = true;
        renderer_->set_synchronized_output(true);
    }
}

void PosixPlatform::take_replies() {
    for (const TerminalReply& reply : intake_->take_replies()) apply(terminal_->on_reply(reply));
}

bool PosixPlatform::read_terminal(KeySink& sink) {
    char bytes[4096];
    // Nothing there (a stop's flush took what the poll saw) sends the loop back to its poll.
    const ssize_t n = terminal_->read(bytes, sizeof bytes);
    if (n > 0) {
        const std::string_view read(bytes, static_cast<std::size_t>(n));
        const bool delivered = intake_->feed(read, now_ms(), sink);
        if (!shared_reader_) return delivered;
        return intake_->feed_input(read, sink) || delivered;
    }
    // The terminal was closed under the program.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) hang_up();
    return false;
}

bool PosixPlatform::read_redirected(KeySink& sink) {
    char bytes[4096];
    const ssize_t n = read(stdin_fd_, bytes, sizeof bytes);
    if (n > 0) return intake_->feed_input(std::string_view(bytes, static_cast<std::size_t>(n)), sink);
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) intake_->end_input();
    return intake_->deliver(sink);
}

void PosixPlatform::pump_keys(KeySink& sink, Deadline until) {
    // No key can come from a terminal that went away.
    if (hung_up_) hang_up();
    for (;;) {
        service_signals();
        bool delivered = intake_->deliver(sink);

        pollfd fds[3];
        nfds_t count = 0;
        int wake_index = -1;
        int key_index = -1;
        int stdin_index = -1;
        if (terminal_->wake_fd() >= 0) wake_index = static_cast<int>(count), fds[count++] = {terminal_->wake_fd(), POLLIN, 0};
        // While there is no room the kernel keeps the rest of the input.
        if (key_fd_ >= 0 && intake_->wants_keys(sink) && (!shared_reader_ || intake_->wants_input(sink)))
            key_index = static_cast<int>(count), fds[count++] = {key_fd_, POLLIN, 0};
        if (!facts_.stdin_is_console && !shared_reader_ && intake_->wants_input(sink))
            stdin_index = static_cast<int>(count), fds[count++] = {stdin_fd_, POLLIN, 0};

        std::optional<Microseconds> wake_at = until.at;
        if (const auto pending = intake_->deadline()) {
            const Microseconds complete_by{*pending * 1000};
            wake_at = wake_at ? std::min(*wake_at, complete_by) : complete_by;
        }
        const Microseconds start = now();
        if (delivered || until.passed(start)) wake_at = start;
        timespec timeout{};
        int ready = 0;
        if (stdout_->pending() && (!wake_at || *wake_at > start)) {
            // About to sleep: what the program wrote goes out first, unless input is already
            // there and the program runs on.
            ready = ppoll(fds, count, &timeout, nullptr);
            if (ready == 0) {
                stdout_->flush();
                if (wake_at) timeout = until_time(now(), wake_at);
                ready = ppoll(fds, count, wake_at ? &timeout : nullptr, nullptr);
            }
        } else {
            if (wake_at) timeout = until_time(start, wake_at);
            ready = ppoll(fds, count, wake_at ? &timeout : nullptr, nullptr);
        }

        // What woke the loop is taken at the top of the next round.
        if (ready > 0 && wake_index >= 0 && fds[wake_index].revents != 0) terminal_->clear_wake();
        if (ready > 0 && key_index >= 0 && fds[key_index].revents != 0) delivered |= read_terminal(sink);
        if (ready > 0 && stdin_index >= 0 && fds[stdin_index].revents != 0) delivered |= read_redirected(sink);
        delivered |= intake_->expire(now_ms(), sink);
        take_replies();
        if (delivered || until.passed(now())) return;
    }
}

void PosixPlatform::write_stdout(std::string_view bytes) { stdout_->write(bytes); }

int PosixPlatform::output_failure() const { return facts_.stdout_is_console ? 0 : stdout_->failure(); }

void PosixPlatform::ring_bell() {
    if (hung_up_) return;
    if (draw_fd_ >= 0) {
        if (!terminal_->write("\a") && errno == EIO) hang_up();
    } else if (key_fd_ >= 0) {
        write_all(key_fd_, "\a", 1);
    }
}

void PosixPlatform::key_press_wait(bool waiting) {
    if (!hung_up_) terminal_->set_key_press_wait(waiting);
}

void PosixPlatform::finish() {
    // Written while the end signals are still free to end a wait for a slow reader.
    stdout_->flush();
    if (!terminal_) return;
    terminal_->drop_unsent_start();
    const Microseconds start = now();
    const Microseconds answers_due = Microseconds{terminal_->queries_sent_ns() / 1000} + reply_grace;
    DroppedKeys dropped;
    // One look even when the answers are overdue: an answer already in the kernel is taken.
    for (bool first = true; !hung_up_ && terminal_->replies_pending() && key_fd_ >= 0; first = false) {
        const Microseconds t = now();
        // A cut answer is finished, or its rest would reach the shell.
        const Microseconds until = intake_->deadline() ? start + reply_grace : std::min(answers_due, start + reply_grace);
        if (t >= until && !first) break;
        pollfd fd{key_fd_, POLLIN, 0};
        const timespec timeout = until_time(t, std::max(t, until));
        if (ppoll(&fd, 1, &timeout, nullptr) <= 0) continue;
        char bytes[4096];
        const ssize_t n = terminal_->read(bytes, sizeof bytes);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        // Keys typed now would reach the shell after the program: they go with the answers.
        intake_->feed(std::string_view(bytes, static_cast<std::size_t>(n)), now_ms(), dropped);
        for (const TerminalReply& reply : intake_->take_replies())
            if (reply.kind != TerminalReply::Kind::keyboard_flags) terminal_->on_reply(reply);
    }
    if (draw_fd_ >= 0 && !hung_up_) {
        frame_.clear();
        renderer_->leave(frame_);
        if (!frame_.empty()) terminal_->write(frame_);
    }
    run_restore_steps();
}

void PosixPlatform::hang_up() {
    hung_up_ = true;
    throw ProgramEnd{ProgramEnd::How::hang_up};
}

}  // namespace kx590
