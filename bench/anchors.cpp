// kx590 beside its anchor, an ncurses menu of the same shape (bench/anchors/ncurses_menu.cpp),
// and a floor (bench/anchors/floor.cpp: raw mode, one byte), measured turn about in one run,
// each as a job of a pty session whose terminal is libvterm:
//   - start to the first complete frame (kx590's splash screen, the anchor's menu, the floor's
//     byte), and the program's CPU time up to then (all threads, and the main thread alone),
//   - an arrow key in the menu to the last byte of its frame, the bytes of that frame, and the
//     CPU time of the program's main thread per key; kx590's bytes also with a terminal that
//     reports synchronized output (mode 2026),
//   - resident memory at the menu (VmRSS, VmHWM) with the default sound device, while the
//     start-up tune plays and after it,
//   - q in the menu to the terminal restored, with a terminal that answers the device
//     attributes query and with one that never does.
// Every key is encoded as a terminal in the program's cursor-key mode sends it.
// Usage: bench_anchors [path to kx590] [runs]
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "terminal/utf8.hpp"
#include "tests/support/pty_process.hpp"

namespace {

using namespace std::chrono_literals;
using kx590::bench::Clock;
using kx590::bench::cpu_ns;
using kx590::test::ProgramOptions;
using kx590::test::PtyProcess;

// How the emulated terminal answers the queries beyond what libvterm does.
struct Manners {
    bool answers_device_attributes = true;
    bool synchronized_output = false;  // reports mode 2026 as known
};

// A program in a pty whose output goes into libvterm; libvterm's answers and keys go back.
class Terminal {
public:
    explicit Terminal(const ProgramOptions& options, Manners manners = {})
        : process_(options), vt_(vterm_new(25, 80)), manners_(manners) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    PtyProcess& process() { return process_; }
    std::size_t bytes() const { return bytes_; }
    Clock::time_point last() const { return last_; }

    // Reads for at most `wait`; false when nothing came.
    bool take(std::chrono::milliseconds wait) {
        const std::string piece = process_.read(wait);
        if (piece.empty()) return false;
        last_ = Clock::now();
        bytes_ += piece.size();
        vterm_input_write(vt_, piece.data(), piece.size());
        answer();
        return true;
    }
    // Until `text` stands at row, column (from 1), then until 3 ms pass without output.
    bool until_shown(int row, int column, const std::string& text) {
        const auto give_up = Clock::now() + 5s;
        while (!shows(row, column, text)) {
            if (Clock::now() > give_up) return false;
            take(100ms);
        }
        while (take(3ms)) {
        }
        return true;
    }
    void key(VTermKey key) {
        vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
        answer();
    }
    void type(char c) {
        vterm_keyboard_unichar(vt_, static_cast<std::uint32_t>(c), VTERM_MOD_NONE);
        answer();
    }

private:
    bool shows(int row, int column, const std::string& text) const {
        std::string shown;
        for (int c = column - 1; c < 80 && shown.size() < text.size(); ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
            if (cell.chars[0] == 0)
                shown += ' ';
            else
                kx590::append_utf8(shown, cell.chars[0]);
        }
        return shown == text;
    }
    void answer() {
        char out[256];
        std::string answers;
        for (std::size_t n; (n = vterm_output_read(vt_, out, sizeof out)) > 0;) answers.append(out, n);
        if (answers.empty()) return;
        if (!manners_.answers_device_attributes) answers = std::regex_replace(answers, std::regex("\x1b\\[\\?[0-9;]*c"), "");
        if (manners_.synchronized_output)
            answers = std::regex_replace(answers, std::regex("\x1b\\[\\?2026;0\\$y"), "\x1b[?2026;2$y");
        process_.write(answers);
    }

    PtyProcess process_;
    VTerm* vt_;
    Manners manners_;
    VTermScreen* screen_ = nullptr;
    std::size_t bytes_ = 0;
    Clock::time_point last_{};
};

const std::string splash_last = "Нажмите any key...";
const std::string menu_hint = "[стрелки - выбор, enter - запуск, q - выход]";

struct Program {
    const char* name;
    ProgramOptions options;
    int first_row, first_column;
    const std::string* first_text;
    bool splash;  // a key first, to reach the menu
    std::vector<double> start_ms, start_cpu_ms, start_main_cpu_ms, key_us, key_bytes;
    double key_cpu_us = 0;
};

void start_to_first_frame(Program& p) {
    const auto start = Clock::now();
    Terminal terminal(p.options);
    if (!terminal.until_shown(p.first_row, p.first_column, *p.first_text)) return;
    p.start_ms.push_back(std::chrono::duration<double, std::milli>(terminal.last() - start).count());
    // All wait for a key now, which costs nothing.
    p.start_cpu_ms.push_back(static_cast<double>(cpu_ns(terminal.process().pid())) / 1e6);
    p.start_main_cpu_ms.push_back(static_cast<double>(cpu_ns(terminal.process().pid(), true)) / 1e6);
}

std::unique_ptr<Terminal> at_menu(Program& p, Manners manners = {}) {
    auto terminal = std::make_unique<Terminal>(p.options, manners);
    if (!terminal->until_shown(p.first_row, p.first_column, *p.first_text)) return nullptr;
    if (p.splash) {
        terminal->type('x');
        if (!terminal->until_shown(19, 27, menu_hint)) return nullptr;
    }
    // Late answers and the last of the menu's frame.
    while (terminal->take(50ms)) {
    }
    return terminal;
}

bool one_key(Program& p, Terminal& terminal, int i) {
    const std::size_t before = terminal.bytes();
    const auto sent = Clock::now();
    // Down from entry 1, Up from entry 2: every key moves the bar.
    terminal.key(i % 2 == 0 ? VTERM_KEY_DOWN : VTERM_KEY_UP);
    const auto give_up = sent + 2s;
    while (terminal.bytes() == before && Clock::now() < give_up) terminal.take(100ms);
    while (terminal.take(2ms)) {
    }
    if (terminal.bytes() == before) return false;
    p.key_us.push_back(std::chrono::duration<double, std::micro>(terminal.last() - sent).count());
    p.key_bytes.push_back(static_cast<double>(terminal.bytes() - before));
    return true;
}

// VmRSS and VmHWM of `pid` in kB (the kernel's counters, which may lag by some pages), and
// Rss from smaps_rollup (the page tables walked: exact).
struct Resident {
    long rss = -1, hwm = -1, exact = -1;
};
Resident resident_kb(pid_t pid) {
    Resident r;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) r.hwm = std::atol(line.c_str() + 6);
    }
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Rss:", 0) == 0) r.exact = std::atol(line.c_str() + 4);
    return r;
}

// At the menu: sampled every 100 ms until `later` after the start (kx590's tune plays for the
// first 7.3 s), then once more.
void memory_at_menu(Program& p, std::chrono::milliseconds later) {
    const auto start = Clock::now();
    const auto terminal = at_menu(p);
    if (!terminal) return;
    const pid_t pid = terminal->process().pid();
    const Resident first = resident_kb(pid);
    long most = first.exact;
    while (Clock::now() - start < later) {
        terminal->take(100ms);
        most = std::max(most, resident_kb(pid).exact);
    }
    const Resident last = resident_kb(pid);
    std::printf("  %-12s at the menu: VmRSS %5ld  Rss %5ld kB | most Rss %5ld kB | %4.1f s after the start: VmRSS %5ld  "
                "Rss %5ld  VmHWM %5ld kB\n",
                p.name, first.rss, first.exact, most, static_cast<double>(later.count()) / 1000.0, last.rss, last.exact,
                last.hwm);
}

// q in the menu, half a second after the start as a quick user presses it, to the last byte
// of the restore and to the program's end.
void q_to_restored(Program& p, Manners manners, std::vector<double>& restored_ms, std::vector<double>& ended_ms) {
    const auto start = Clock::now();
    const auto terminal = at_menu(p, manners);
    if (!terminal) return;
    while (Clock::now() - start < 500ms) terminal->take(10ms);
    const auto sent = Clock::now();
    terminal->type('q');
    const auto give_up = sent + 2s;
    while (!terminal->process().exit_status() && Clock::now() < give_up) terminal->take(1ms);
    const auto ended = Clock::now();
    while (terminal->take(2ms)) {
    }
    if (!terminal->process().exit_status()) return;
    restored_ms.push_back(std::chrono::duration<double, std::milli>(terminal->last() - sent).count());
    ended_ms.push_back(std::chrono::duration<double, std::milli>(ended - sent).count());
}

void print(const char* what, const char* unit, std::vector<double> values, const Program& p) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]; };
    double sum = 0;
    for (const double v : values) sum += v;
    std::printf("  %-12s %-34s median %9.3f  p90 %9.3f  mean %9.3f %s (%zu)\n", p.name, what, at(0.5), at(0.9),
                sum / static_cast<double>(values.size()), unit, values.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = kx590::bench::program_path(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const std::string self = argv[0];
    const auto slash = self.rfind('/');
    const std::string here = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    const std::string anchor = here + "/anchor_ncurses_menu";
    const std::string floor = here + "/anchor_floor";
    for (const std::string& program : {anchor, floor})
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "bench_anchors: %s is not built (the menu needs libncurses-dev)\n", program.c_str());
            return 1;
        }

    ProgramOptions base;
    base.set("LC_ALL", "C.UTF-8");
    static const std::string floor_text = "*";
    Program programs[3] = {
        {"kx590", base, 15, 63, &splash_last, true, {}, {}, {}, {}, {}},
        {"ncurses", base, 19, 27, &menu_hint, false, {}, {}, {}, {}, {}},
        {"floor", base, 1, 1, &floor_text, false, {}, {}, {}, {}, {}},
    };
    programs[0].options.binary = binary;
    programs[1].options.binary = anchor;
    programs[2].options.binary = floor;

    for (int i = 0; i < runs; ++i)
        for (Program& p : programs) start_to_first_frame(p);

    std::unique_ptr<Terminal> terminals[2] = {at_menu(programs[0]), at_menu(programs[1])};
    std::int64_t cpu_start[2] = {};
    for (int k = 0; k < 2; ++k) {
        if (!terminals[k]) {
            std::fprintf(stderr, "bench_anchors: %s did not reach its menu\n", programs[k].name);
            return 1;
        }
        cpu_start[k] = cpu_ns(terminals[k]->process().pid(), true);
    }
    const int keys = runs * 4;
    for (int i = 0; i < keys; ++i)
        for (int k = 0; k < 2; ++k) one_key(programs[k], *terminals[k], i);
    for (int k = 0; k < 2; ++k)
        programs[k].key_cpu_us =
            static_cast<double>(cpu_ns(terminals[k]->process().pid(), true) - cpu_start[k]) / 1000.0 / keys;
    terminals[0].reset();
    terminals[1].reset();

    // kx590 on a terminal that knows synchronized output: the menu's frames after the answer.
    Program synchronized = programs[0];
    synchronized.name = "kx590 2026";
    synchronized.key_us.clear();
    synchronized.key_bytes.clear();
    double first_menu_bytes = 0;
    if (auto terminal = std::make_unique<Terminal>(synchronized.options, Manners{true, true});
        terminal->until_shown(synchronized.first_row, synchronized.first_column, *synchronized.first_text)) {
        const std::size_t before = terminal->bytes();
        terminal->type('x');
        if (terminal->until_shown(19, 27, menu_hint)) {
            while (terminal->take(50ms)) {
            }
            first_menu_bytes = static_cast<double>(terminal->bytes() - before);
            for (int i = 0; i < keys; ++i) one_key(synchronized, *terminal, i);
        }
    }

    std::printf("kx590: %s\nanchor: %s\nfloor: %s\n", binary.c_str(), anchor.c_str(), floor.c_str());
    std::printf("start to the first complete frame\n");
    for (const Program& p : programs) print("", "ms", p.start_ms, p);
    std::printf("CPU time of the program up to then\n");
    for (const Program& p : programs) print("", "ms", p.start_cpu_ms, p);
    std::printf("  of it on the main thread\n");
    for (const Program& p : programs) print("", "ms", p.start_main_cpu_ms, p);
    std::printf("arrow key in the menu to the last byte of its frame\n");
    for (int k = 0; k < 2; ++k) print("", "us", programs[k].key_us, programs[k]);
    std::printf("bytes of an arrow key's frame\n");
    for (int k = 0; k < 2; ++k) print("", "bytes", programs[k].key_bytes, programs[k]);
    print("", "bytes", synchronized.key_bytes, synchronized);
    std::printf("  kx590 2026: splash to menu, %.0f bytes\n", first_menu_bytes);
    std::printf("CPU time of the main thread per arrow key\n");
    for (int k = 0; k < 2; ++k) std::printf("  %-12s %.1f us\n", programs[k].name, programs[k].key_cpu_us);

    // The default sound device (the variables that choose one are handed on).
    std::printf("resident memory\n");
    Program sounding = programs[0];
    sounding.options.unset("KX590_AUDIO");
    for (const char* name : {"KX590_AUDIO", "ALSA_CONFIG_PATH", "PULSE_SERVER", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) sounding.options.set(name, value);
    memory_at_menu(sounding, 11000ms);
    memory_at_menu(programs[1], 1000ms);
    memory_at_menu(programs[2], 1000ms);

    std::printf("q in the menu to the terminal restored (last byte) / to the program's end\n");
    for (const bool answers : {true, false}) {
        std::vector<double> restored, ended;
        for (int i = 0; i < std::max(3, runs / 5); ++i) q_to_restored(programs[0], Manners{answers, false}, restored, ended);
        Program named = programs[0];
        named.name = answers ? "kx590 DA1" : "kx590 no DA1";
        print("restored", "ms", restored, named);
        print("ended", "ms", ended, named);
    }
}
