#include "windows/console_platform.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "runtime/fatal_error.hpp"
#include "terminal/utf8.hpp"
#include "windows/console_keys.hpp"
#include "windows/redirected_input.hpp"
#include "windows/text_io.hpp"

namespace kx590 {
namespace {

constexpr KeyPress ctrl_c{KeyKind::stored, 3, 46};

// What the console was like at start, for every end to put back. Any thread may restore.
struct Found {
    HANDLE input = nullptr;
    DWORD input_mode = 0;
    HANDLE output = nullptr;
    DWORD output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 0x07;
    std::atomic<bool> output_taken{false};  // given back once, by the first end
    std::atomic<bool> input_taken{false};
    // The model's cursor in the screen buffer, for the end.
    std::atomic<std::int32_t> end_x{-1};
    std::atomic<std::int32_t> end_y{-1};
};
Found found;
// Held while the console is drawn on, so that an end on another thread never lands in a frame.
std::timed_mutex drawing;

class DrawingHold {
public:
    // An end that cannot have the console within half a second (a crash in the middle of a
    // frame) restores anyway.
    explicit DrawingHold(bool patient) : held_(patient ? drawing.try_lock_for(std::chrono::milliseconds(500)) : (drawing.lock(), true)) {}
    ~DrawingHold() {
        if (held_) drawing.unlock();
    }

private:
    bool held_;
};

void give_back_output() {
    const DrawingHold hold(true);
    if (!found.output_taken.exchange(false)) return;
    const HANDLE out = found.output;
    const std::int32_t x = found.end_x.load();
    const std::int32_t y = found.end_y.load();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (x >= 0 && y >= 0 && GetConsoleScreenBufferInfo(out, &info)) {
        // The shell's prompt starts on a fresh line.
        if (x == 0) {
            SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(y)});
        } else if (y + 1 < info.dwSize.Y) {
            SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(y + 1)});
        } else {
            SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
            DWORD n;
            WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
        }
    }
    SetConsoleCursorInfo(out, &found.cursor);
    SetConsoleTextAttribute(out, found.attributes);
    SetConsoleMode(out, found.output_mode);
}

void give_back_input() {
    if (!found.input_taken.exchange(false)) return;
    SetConsoleMode(found.input, found.input_mode);
}

bool console_handle(HANDLE h) {
    DWORD mode;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

HANDLE open_console(const wchar_t* name) {
    const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (!console_handle(h)) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

DWORD milliseconds_until(Microseconds from, std::optional<Microseconds> at) {
    if (!at) return INFINITE;
    const auto wait = std::max(Microseconds{0}, *at - from);
    // Rounded up: a wait never ends before its moment.
    return static_cast<DWORD>(std::min<std::int64_t>((wait.count() + 999) / 1000, 0x7FFFFFFF));
}

// One run of cells into the console at the window's origin; `cells` is reused from run to run.
void write_run(HANDLE output, COORD origin, const ConsoleRun& run, std::vector<CHAR_INFO>& cells) {
    cells.resize(run.cells.size());
    for (std::size_t i = 0; i < run.cells.size(); ++i) {
        cells[i].Char.UnicodeChar = static_cast<wchar_t>(run.cells[i].character);
        cells[i].Attributes = run.cells[i].attributes;
    }
    SMALL_RECT region{static_cast<SHORT>(origin.X + run.column), static_cast<SHORT>(origin.Y + run.row),
                      static_cast<SHORT>(origin.X + run.column + static_cast<int>(cells.size()) - 1),
                      static_cast<SHORT>(origin.Y + run.row)};
    WriteConsoleOutputW(output, cells.data(), COORD{static_cast<SHORT>(cells.size()), 1}, COORD{0, 0}, &region);
}

}  // namespace

ConsolePlatform::ConsolePlatform(const ConsoleSettings& settings, ProcessEnds& ends)
    : ends_(ends), frame_(settings.no_color), intake_(KeyDecoder::lone_escape_ms, console_handle(GetStdHandle(STD_INPUT_HANDLE))) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    stdout_ = out;
    stdout_broken_ = !out || out == INVALID_HANDLE_VALUE;
    facts_.stdin_is_console = console_handle(in);
    facts_.stdout_is_console = console_handle(out);
    facts_.display = {settings.columns, 25};

    if (facts_.stdin_is_console) {
        key_input_ = in;
    } else {
        // Redirected input: key presses still come from the console, if the process has one.
        key_input_ = open_console(L"CONIN$");
        own_key_input_ = key_input_ != nullptr;
        if (in && in != INVALID_HANDLE_VALUE)
            input_ = std::make_unique<RedirectedInput>(in);
        else
            intake_.end_input();
    }
    facts_.key_presses_seen = key_input_ != nullptr;
    if (facts_.stdout_is_console) {
        draw_output_ = out;
        bell_output_ = out;
    } else if (key_input_) {
        bell_output_ = open_console(L"CONOUT$");
        own_bell_output_ = bell_output_ != nullptr;
    }

    if (key_input_ && GetConsoleMode(key_input_, &found.input_mode)) {
        found.input = key_input_;
        // Every key as a key event: no line editing, no echo, Ctrl+C a key. The window's size
        // changes come as events; QuickEdit and insert stay as the user has them.
        const DWORD kept = found.input_mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
        const DWORD extended = (found.input_mode & ENABLE_QUICK_EDIT_MODE) ? ENABLE_EXTENDED_FLAGS : 0;
        found.input_taken = true;
        SetConsoleMode(key_input_, kept | extended | ENABLE_WINDOW_INPUT);
    }
    if (draw_output_ && GetConsoleMode(draw_output_, &found.output_mode)) {
        found.output = draw_output_;
        GetConsoleCursorInfo(draw_output_, &found.cursor);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(draw_output_, &info)) found.attributes = info.wAttributes;
        found.output_taken = true;
        // The cursor is hidden except while line entry waits for a key.
        CONSOLE_CURSOR_INFO hidden = found.cursor;
        hidden.bVisible = FALSE;
        SetConsoleCursorInfo(draw_output_, &hidden);
    }
    set_restore_step(RestoreStep::console_output, give_back_output);
    set_restore_step(RestoreStep::console_modes, give_back_input);
}

ConsolePlatform::~ConsolePlatform() {
    run_restore_steps();
    set_restore_step(RestoreStep::console_output, nullptr);
    set_restore_step(RestoreStep::console_modes, nullptr);
    input_.reset();
    if (own_key_input_) CloseHandle(key_input_);
    if (own_bell_output_) CloseHandle(bell_output_);
}

Microseconds ConsolePlatform::now() {
    return std::chrono::duration_cast<Microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void ConsolePlatform::present(const TextScreen& screen) {
    last_screen_ = &screen;
    draw(screen);
}

void ConsolePlatform::draw(const TextScreen& screen) {
    if (!draw_output_) return;
    const DrawingHold hold(false);
    // An end on another thread gave the console back: nothing more is drawn.
    if (!found.output_taken.load()) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(draw_output_, &info)) return;
    const ScreenSize window{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
    const BufferPlace window_at{info.srWindow.Left, info.srWindow.Top};
    std::optional<BufferPlace> drawn_at;
    if (origin_.X >= 0) drawn_at = BufferPlace{origin_.X, origin_.Y};
    BufferPlace place = frame_origin(drawn_at, window_, window_at, window, {info.dwSize.X, info.dwSize.Y});
    if (!(place == window_at)) {
        // Scrolled away from the screen: the window goes back to it.
        const SMALL_RECT back{static_cast<SHORT>(place.x), static_cast<SHORT>(place.y),
                              static_cast<SHORT>(place.x + window.width - 1), static_cast<SHORT>(place.y + window.height - 1)};
        if (!SetConsoleWindowInfo(draw_output_, TRUE, &back)) place = window_at;
    }
    const COORD origin{static_cast<SHORT>(place.x), static_cast<SHORT>(place.y)};
    // The window's place in its buffer changed, or its size: what it shows is unknown.
    if (resized_ || origin.X != origin_.X || origin.Y != origin_.Y || window.width != window_.width ||
        window.height != window_.height)
        frame_.invalidate();
    resized_ = false;
    origin_ = origin;
    window_ = window;

    std::vector<CHAR_INFO> cells;
    for (const ConsoleRun& run : frame_.frame(screen, window)) write_run(draw_output_, origin, run, cells);

    const ConsoleCursor cursor = frame_.cursor(screen);
    const COORD at{static_cast<SHORT>(origin.X + cursor.column), static_cast<SHORT>(origin.Y + cursor.row)};
    found.end_x = at.X;
    found.end_y = at.Y;
    if (cursor.visible) SetConsoleCursorPosition(draw_output_, at);
    if (cursor.visible != cursor_shown_ || (cursor.visible && cursor.size != cursor_size_)) {
        const CONSOLE_CURSOR_INFO wanted{static_cast<DWORD>(cursor.size), cursor.visible ? TRUE : FALSE};
        SetConsoleCursorInfo(draw_output_, &wanted);
        cursor_shown_ = cursor.visible;
        cursor_size_ = cursor.size;
    }
}

std::int64_t ConsolePlatform::now_ms() { return now().count() / 1000; }

void ConsolePlatform::key(KeySink& sink, KeyPress key, bool& delivered) { delivered |= intake_.press(key, now_ms(), sink); }

bool ConsolePlatform::read_console(KeySink& sink) {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(key_input_, &count) || count == 0) return false;
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!ReadConsoleInputW(key_input_, records, std::min<DWORD>(count, 64), &n)) return false;
    bool delivered = false;
    for (DWORD i = 0; i < n; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized_ = true;
            continue;
        }
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        const ConsoleKeyEvent event = with_scan_code({k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode,
                                                      k.wVirtualScanCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                                                      k.dwControlKeyState});
        for (const KeyPress& press : console_keys(event)) {
            if (press.kind == KeyKind::ctrl_break) {
                if (!ctrl_break_.key(now())) continue;
            } else if (press == ctrl_c) {
                if (!ctrl_c_.key(now())) continue;
            }
            key(sink, press, delivered);
        }
    }
    return delivered;
}

bool ConsolePlatform::take_redirected(KeySink& sink) {
    std::string bytes;
    const bool ended = input_->take(bytes);
    bool delivered = !bytes.empty() && intake_.feed_input(bytes, sink);
    if (ended) intake_.end_input();
    return intake_.deliver(sink) || delivered;
}

void ConsolePlatform::pump_keys(KeySink& sink, Deadline until) {
    for (;;) {
        bool delivered = intake_.deliver(sink);
        // A Ctrl+C or Ctrl+Break that came as an event is taken first and handed on after the
        // console's records: the keys typed before it are queued there by then, and keep their
        // place. While the type-ahead is full the console keeps the rest, and the pipe too.
        const bool break_event = ends_.take_break();
        const bool ctrl_c_event = ends_.take_ctrl_c();
        if (key_input_ && intake_.wants_keys(sink)) delivered |= read_console(sink);
        if (break_event && ctrl_break_.event(now())) key(sink, KeyPress{KeyKind::ctrl_break, 0, 0}, delivered);
        if (ctrl_c_event && ctrl_c_.event(now())) key(sink, ctrl_c, delivered);
        if (resized_ && last_screen_) draw(*last_screen_);
        if (input_ && intake_.wants_input(sink)) input_->ask();

        const Microseconds start = now();
        if (delivered || until.passed(start)) return;

        HANDLE waits[3];
        DWORD count = 0;
        if (key_input_ && intake_.wants_keys(sink)) waits[count++] = key_input_;
        if (ends_.break_event()) waits[count++] = static_cast<HANDLE>(ends_.break_event());
        int ready_index = -1;
        if (input_ && input_->asked()) ready_index = static_cast<int>(count), waits[count++] = input_->ready();
        const DWORD timeout = milliseconds_until(start, until.at);
        const DWORD woke = count > 0 ? WaitForMultipleObjects(count, waits, FALSE, timeout) : (Sleep(timeout), WAIT_TIMEOUT);
        if (ready_index >= 0 && woke == WAIT_OBJECT_0 + static_cast<DWORD>(ready_index)) {
            if (take_redirected(sink)) return;
        }
        if (until.passed(now()) && woke == WAIT_TIMEOUT) return;
    }
}

void ConsolePlatform::write_stdout(std::string_view bytes) {
    if (stdout_broken_) return;
    // A reader that went away or a full disk: the rest is dropped.
    if (!write_text(stdout_, cp866_to_utf8(bytes, false))) stdout_broken_ = true;
}

void ConsolePlatform::ring_bell() {
    if (!bell_output_) return;
    const DrawingHold hold(false);
    // Nothing more once an end gave the console back.
    if (draw_output_ && !found.output_taken.load()) return;
    DWORD n;
    WriteConsoleW(bell_output_, L"\a", 1, &n, nullptr);
}

void ConsolePlatform::finish() {
    if (draw_output_) {
        const DrawingHold hold(false);
        if (found.output_taken.load()) {
            std::vector<CHAR_INFO> cells;
            for (const ConsoleRun& run : frame_.leave()) write_run(draw_output_, origin_, run, cells);
        }
    }
    run_restore_steps();
}

}  // namespace kx590
